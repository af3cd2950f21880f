// Definitions of the running program's process-wide values.
#include "platform/program.h"

std::string programFolder;
std::string courseFolder;
std::string settingsPath;
std::string scoreFolder;
bool running = false;
bool fullScreen = false;
bool hwEffects = false;
bool appActive = false;
