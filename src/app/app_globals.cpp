// Definitions of the shell's process-wide values.
#include "app/app_state.h"

#include "app/state_machine.h"
#include "play/play.h"

bool mixerOpened = false;
uint32_t startTime = 0;
int8_t appState = 0;
bool stateEntered = false;

PlayKind CurrentPlayKind() {
  switch (appState) {
    case kStatePlay: return PlayKind::kSingle;
    case kStateCoursePlay: return PlayKind::kCourse;
    case kStateEndlessPlay: return PlayKind::kEndless;
    default: return PlayKind::kNone;
  }
}

bool OnSongSelect() { return appState == kStateSongSelect; }
