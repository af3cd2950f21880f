// The application shell: entry, start-up, main loop, window procedure,
// fatal messages, shutdown, and the state machine's frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

// Window title, window class and caption of every message box.
inline constexpr const char *kWindowTitle = "kvo ver1.633";

// The whole program: start-up, then the main loop. Returns the quit code of
// the last message, or 0 when start-up ended early. `programPath` is the
// running program file; `arguments` the command line without the program.
int ProgramEntry(std::string_view programPath, const std::vector<std::string> &arguments);
// Start-up steps 1 to 15; 1 when the main loop is to run.
bool StartUp(std::string_view programPath, const std::vector<std::string> &arguments);
// Runs until the quit message and returns its code.
int MainLoop();

// Formats the text (at most 127 characters), writes the settings (once they
// have been read), shuts down, shows the message, destroys the window, clears
// `running`; returns `code`. Every fatal error of the program goes here.
int FatalMessage(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Set by FatalMessage: the program then ends with a failing exit status.
extern bool endedByFatalMessage;
// Releases everything in the fixed order; a second call does nothing.
void Shutdown();
// Handles one message taken from the queue; returns the message's result.
int WindowProc(const WindowMessage &message);

// One frame of the application state machine, then presentation.
void RunFrame();

// The command line (without the program); the boot state reads its first entry.
extern std::vector<std::string> programArguments;
// Frames run so far (for tests and the e2e probe).
extern uint64_t frameCount;
// Set when start-up found no sound output and runs on a silent one.
extern bool silentSoundOutput;

// Back to the state before start-up (tests run the program many times).
void ResetApplication();
