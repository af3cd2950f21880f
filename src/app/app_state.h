// Chief header of the application shell: the process-wide values of the shell
// and the application state that strings the screens together.
#pragma once
#include <cstdint>
#include <string>

#include "platform/program.h"  // the folders and the flags of the running program

extern bool mixerOpened;   // the mixer was opened; shutdown restores its volumes
extern uint32_t startTime;  // timeGetTime at process start

// The application state, 0 to 23; stateEntered marks a state just entered.
// Only src/app/ writes it: screens and the play report what happened (the
// play raises a PlayEndRequest, play/play.h) and the shell picks the state
// that follows. Other subsystems ask through the functions below.
extern int8_t appState;
extern bool stateEntered;

enum class PlayKind : int8_t;  // play/play.h
// The kind of play the application state is running; kNone off the play states.
PlayKind CurrentPlayKind();
// The song-select screen is showing.
bool OnSongSelect();
