// Headless window: no display, geometry kept in memory, system messages
// delivered from a script on the manual clock, message boxes recorded (and
// written to standard error, as on a machine without a display).
#include "platform/headless/window_headless.h"

#include <algorithm>

#include "platform/headless/headless.h"
#include "platform/window_backend.h"

namespace {
struct Scripted {
  uint32_t atMs;
  WindowMessage message;
  bool moves;  // changes the geometry before the message is posted
  WindowBounds client;
  bool maximised;
};

// Everything the headless window holds; HeadlessResetWindow starts it afresh.
struct HeadlessWindow {
  bool exists = false, shown = false, focused = false, failCreation = false;
  bool cursorHidden = false, imeDetached = false, maximised = false, fullScreenWindow = false;
  std::string title;
  WindowBounds client;           // client area in screen coordinates
  std::vector<Scripted> script;  // kept in time order
  std::vector<HeadlessMessageBox> boxes;
  std::vector<std::pair<int, WindowMessage>> afterPolls;  // polls left, message
  int waits = 0;
  int32_t largestSide = 0;
};

HeadlessWindow win;

void Schedule(const Scripted &s) {
  auto at = std::upper_bound(win.script.begin(), win.script.end(), s.atMs,
                             [](uint32_t t, const Scripted &x) { return t < x.atMs; });
  win.script.insert(at, s);
}

void Deliver(const Scripted &s) {
  if (s.moves) {
    win.client = s.client;
    win.maximised = s.maximised;
  }
  PostWindowMessage(s.message);
}

// Delivers every scripted message that is due; returns how many.
int DeliverDue() {
  int n = 0;
  uint32_t now = HeadlessClockNow();
  while (!win.script.empty() && static_cast<int32_t>(now - win.script.front().atMs) >= 0) {
    Scripted s = win.script.front();
    win.script.erase(win.script.begin());
    Deliver(s);
    ++n;
  }
  return n;
}
}  // namespace

void HeadlessResetWindow() {
  win = HeadlessWindow{};
  ClearWindowMessages();
}

void HeadlessFailWindowCreation(bool fail) { win.failCreation = fail; }
void HeadlessLimitWindowSide(int32_t largest) { win.largestSide = largest; }

void HeadlessScriptMessage(uint32_t atMs, const WindowMessage &message) {
  Schedule({atMs, message, false, {}, false});
}
void HeadlessScriptMessageAfterPolls(int polls, const WindowMessage &message) {
  win.afterPolls.push_back({polls, message});
}
void HeadlessScriptActivate(uint32_t atMs, bool active) {
  HeadlessScriptMessage(atMs, {WindowMessageKind::Activate, active ? 1 : 0});
}
void HeadlessScriptClose(uint32_t atMs) { HeadlessScriptMessage(atMs, {WindowMessageKind::Close, 0}); }
void HeadlessScriptMoveSize(uint32_t atMs, const WindowBounds &clientOnScreen, bool max) {
  Schedule({atMs, {WindowMessageKind::Move, 0}, true, clientOnScreen, max});
  Schedule({atMs, {WindowMessageKind::Size, max ? 1 : 0}, false, {}, false});
}

const std::vector<HeadlessMessageBox> &HeadlessMessageBoxes() { return win.boxes; }
int HeadlessWindowWaits() { return win.waits; }
bool HeadlessWindowShown() { return win.shown; }
bool HeadlessCursorHidden() { return win.cursorHidden; }
bool HeadlessInputMethodDetached() { return win.imeDetached; }
bool HeadlessWindowFocused() { return win.focused; }

void WindowBackendCollect(bool wait) {
  if (DeliverDue()) return;
  if (!wait) {
    for (size_t i = 0; i < win.afterPolls.size();) {
      if (--win.afterPolls[i].first <= 0) {
        PostWindowMessage(win.afterPolls[i].second);
        win.afterPolls.erase(win.afterPolls.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    return;
  }
  ++win.waits;
  if (win.script.empty()) {
    PostQuitMessage(-1);
    return;
  }
  HeadlessSetClock(win.script.front().atMs);
  DeliverDue();
}

bool WindowBackendMessageBox(std::string_view caption, std::string_view text) {
  win.boxes.push_back({std::string(caption), std::string(text)});
  return false;  // no display: the caller writes it to standard error
}

bool CreateMainWindow(std::string_view newTitle, const WindowPlacement &p) {
  if (win.failCreation) return false;
  if (win.largestSide > 0 && (p.clientWidth > win.largestSide || p.clientHeight > win.largestSide))
    return false;
  win.exists = true;
  win.title = newTitle;
  win.fullScreenWindow = p.fullScreen;
  int32_t side = p.fullScreen ? 0 : kHeadlessFrameSide, top = p.fullScreen ? 0 : kHeadlessFrameTop;
  win.client = {p.x + side, p.y + top, p.x + side + p.clientWidth, p.y + top + p.clientHeight};
  if (p.fullScreen) win.client = {0, 0, p.clientWidth, p.clientHeight};
  win.cursorHidden = p.fullScreen;
  win.maximised = false;
  return true;
}

bool MainWindowExists() { return win.exists; }
// A window shown and focused makes the application the active one.
void ShowMainWindow() {
  if (!win.exists) return;
  win.shown = true;
  win.focused = true;
  PostWindowMessage({WindowMessageKind::Activate, 1});
}
void FocusMainWindow() { win.focused = win.exists; }
void SetMainWindowTitle(std::string_view newTitle) {
  if (win.exists) win.title = newTitle;
}
std::string MainWindowTitle() { return win.title; }

WindowBounds MainWindowClientRect() {
  if (!win.exists) return {};
  return {0, 0, win.client.Width(), win.client.Height()};
}
WindowBounds MainWindowClientScreenRect() { return win.exists ? win.client : WindowBounds{}; }
WindowBounds MainWindowOuterRect() {
  if (!win.exists) return {};
  if (win.fullScreenWindow) return win.client;
  return {win.client.left - kHeadlessFrameSide, win.client.top - kHeadlessFrameTop,
          win.client.right + kHeadlessFrameSide, win.client.bottom + kHeadlessFrameSide};
}
bool MainWindowMaximised() { return win.exists && win.maximised; }

void SetMainWindowCursorHidden(bool hidden) { win.cursorHidden = hidden; }
void DetachInputMethod() { win.imeDetached = true; }

void ReleaseMainWindow() { win.exists = win.shown = win.focused = false; }
void DestroyMainWindow() {
  ReleaseMainWindow();
  PostWindowMessage({WindowMessageKind::Destroy, 0});
}
