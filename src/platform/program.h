// The running program's process-wide values: its folders and files, resolved
// by the shell at start-up, and the flags the shell keeps while it runs.
// Folders end with '/'.
#pragma once
#include <string>

extern std::string programFolder;  // folder of the running program file
extern std::string courseFolder;   // programFolder + "course/"
extern std::string settingsPath;   // programFolder + "kvo.ini"
extern std::string scoreFolder;    // programFolder + "SCORE_FILES/"

extern bool running;       // set at entry, cleared by FatalMessage
extern bool fullScreen;    // FULLSCREEN taken once at start-up
extern bool hwEffects;     // HWEFFECT taken once; cleared when 3D cannot be used
extern bool appActive;     // last activation state reported by the system
