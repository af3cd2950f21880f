// Window service: the one application window, its message queue of our own
// message records, and message boxes. The app's window procedure receives
// these records from the main loop; the backend turns the system's events
// (close button, focus, moves and resizes) into them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class WindowMessageKind : uint8_t {
  Quit,       // leave the main loop; code is the loop's result
  Destroy,    // the window has been destroyed
  Close,      // the user asked to close the window (close box, Alt+F4)
  Activate,   // the application became active (code 1) or inactive (code 0)
  Move,       // the window moved
  Size,       // the client area changed size (code 1 when now maximised)
  SetCursor,  // the pointer is over the window
};

struct WindowMessage {
  WindowMessageKind kind = WindowMessageKind::Quit;
  int32_t code = 0;
};

struct WindowBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

struct WindowPlacement {
  int32_t x = 15, y = 32;                         // outer top-left on the screen
  int32_t clientWidth = 640, clientHeight = 480;  // size of the client area
  bool fullScreen = false;                        // no frame, cursor hidden
};

// Creates the window (not yet shown) with `title` as its title. Called once
// at start-up; returns 1 when the window exists.
bool CreateMainWindow(std::string_view title, const WindowPlacement &placement);
bool MainWindowExists();
// Shows, raises and focuses the window. Called right after creation.
void ShowMainWindow();
void FocusMainWindow();
void SetMainWindowTitle(std::string_view title);
std::string MainWindowTitle();

// Client area in client coordinates (left and top 0).
WindowBounds MainWindowClientRect();
// Client area in screen coordinates.
WindowBounds MainWindowClientScreenRect();
// Outer rectangle (frame included) in screen coordinates.
WindowBounds MainWindowOuterRect();
bool MainWindowMaximised();

void SetMainWindowCursorHidden(bool hidden);
// Keys reach the game untranslated (no input-method composition).
void DetachInputMethod();

// Destroys the window (whoever drew on it has released that already); a
// Destroy message follows in the queue, also when the window was gone.
void DestroyMainWindow();
// Destroys the window without a message: the end of the Destroy handling.
void ReleaseMainWindow();

// The message queue. Peek and take first collect what the system reported.
void PostWindowMessage(const WindowMessage &message);
void PostQuitMessage(int32_t code);
bool PeekWindowMessage(WindowMessage *message);  // 1 when one waits; not removed
bool TakeWindowMessage(WindowMessage *message);  // 1 when one was removed
// Blocks until a message waits (used while switched away in full screen).
void WaitWindowMessage();
// Drops every queued message (tests and a fresh start).
void ClearWindowMessages();

// A modal box with an OK button. When no display can show one, the caption
// and the text go to standard error instead.
void ShowMessageBox(std::string_view caption, std::string_view text);

// Fatal errors of the code below the shell. The shell installs its
// FatalMessage (app/app.h: the settings written, everything shut down, the
// message shown) at start-up; before that the text is shown in a message box
// and `running` (platform/program.h) is cleared. Returns `code`.
using FatalHandler = int (*)(int code, const char *text);
void SetFatalHandler(FatalHandler handler);
int RaiseFatal(int code, const char *text);
