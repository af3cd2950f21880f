// Chief header of the application shell: the process-wide values of the shell
// and the application state that strings the screens together.
#pragma once
#include <cstdint>
#include <string>

// Folders and files, resolved at start-up. Folders end with '/'.
extern std::string programFolder;  // folder of the running program file
extern std::string courseFolder;   // programFolder + "course/"
extern std::string settingsPath;   // programFolder + "kvo.ini"
extern std::string scoreFolder;    // programFolder + "SCORE_FILES/"

extern bool running;       // set at entry, cleared by FatalMessage
extern bool fullScreen;    // FULLSCREEN taken once at start-up
extern bool hwEffects;     // HWEFFECT taken once; cleared when 3D cannot be used
extern bool appActive;     // last activation state reported by the system
extern bool mixerOpened;   // the mixer was opened; shutdown restores its volumes
extern uint32_t startTime;  // timeGetTime at process start
// 0 while the current play may enter the ranking; advanced at every
// presentation once non-zero, wrapping from 10000 to 1.
extern uint32_t unrankedCounter;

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
