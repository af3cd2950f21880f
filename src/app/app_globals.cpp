// Definitions of the shell's process-wide values.
#include "app/app_state.h"

bool mixerOpened = false;
uint32_t startTime = 0;
int8_t appState = 0;
bool stateEntered = false;
