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

bool exists = false, shown = false, focused = false, failCreation = false;
bool cursorHidden = false, imeDetached = false, maximised = false, fullScreenWindow = false;
std::string title;
WindowBounds client;           // client area in screen coordinates
std::vector<Scripted> script;  // kept in time order
std::vector<HeadlessMessageBox> boxes;
std::vector<std::pair<int, WindowMessage>> afterPolls;  // polls left, message
int waits = 0;
int32_t largestSide = 0;

void Schedule(const Scripted &s) {
  auto at = std::upper_bound(script.begin(), script.end(), s.atMs,
                             [](uint32_t t, const Scripted &x) { return t < x.atMs; });
  script.insert(at, s);
}

void Deliver(const Scripted &s) {
  if (s.moves) {
    client = s.client;
    maximised = s.maximised;
  }
  PostWindowMessage(s.message);
}

// Delivers every scripted message that is due; returns how many.
int DeliverDue() {
  int n = 0;
  uint32_t now = HeadlessClockNow();
  while (!script.empty() && static_cast<int32_t>(now - script.front().atMs) >= 0) {
    Scripted s = script.front();
    script.erase(script.begin());
    Deliver(s);
    ++n;
  }
  return n;
}
}  // namespace

void HeadlessResetWindow() {
  exists = shown = focused = failCreation = false;
  cursorHidden = imeDetached = maximised = fullScreenWindow = false;
  title.clear();
  client = {};
  script.clear();
  afterPolls.clear();
  boxes.clear();
  waits = 0;
  largestSide = 0;
  ClearWindowMessages();
}

void HeadlessFailWindowCreation(bool fail) { failCreation = fail; }
void HeadlessLimitWindowSide(int32_t largest) { largestSide = largest; }

void HeadlessScriptMessage(uint32_t atMs, const WindowMessage &message) {
  Schedule({atMs, message, false, {}, false});
}
void HeadlessScriptMessageAfterPolls(int polls, const WindowMessage &message) {
  afterPolls.push_back({polls, message});
}
void HeadlessScriptActivate(uint32_t atMs, bool active) {
  HeadlessScriptMessage(atMs, {WindowMessageKind::Activate, active ? 1 : 0});
}
void HeadlessScriptClose(uint32_t atMs) { HeadlessScriptMessage(atMs, {WindowMessageKind::Close, 0}); }
void HeadlessScriptMoveSize(uint32_t atMs, const WindowBounds &clientOnScreen, bool max) {
  Schedule({atMs, {WindowMessageKind::Move, 0}, true, clientOnScreen, max});
  Schedule({atMs, {WindowMessageKind::Size, max ? 1 : 0}, false, {}, false});
}

const std::vector<HeadlessMessageBox> &HeadlessMessageBoxes() { return boxes; }
int HeadlessWindowWaits() { return waits; }
bool HeadlessWindowShown() { return shown; }
bool HeadlessCursorHidden() { return cursorHidden; }
bool HeadlessInputMethodDetached() { return imeDetached; }
bool HeadlessWindowFocused() { return focused; }

void WindowBackendCollect(bool wait) {
  if (DeliverDue()) return;
  if (!wait) {
    for (size_t i = 0; i < afterPolls.size();) {
      if (--afterPolls[i].first <= 0) {
        PostWindowMessage(afterPolls[i].second);
        afterPolls.erase(afterPolls.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    return;
  }
  ++waits;
  if (script.empty()) {
    PostQuitMessage(-1);
    return;
  }
  HeadlessSetClock(script.front().atMs);
  DeliverDue();
}

bool WindowBackendMessageBox(std::string_view caption, std::string_view text) {
  boxes.push_back({std::string(caption), std::string(text)});
  return false;  // no display: the caller writes it to standard error
}

bool CreateMainWindow(std::string_view newTitle, const WindowPlacement &p) {
  if (failCreation) return false;
  if (largestSide > 0 && (p.clientWidth > largestSide || p.clientHeight > largestSide)) return false;
  exists = true;
  title = newTitle;
  fullScreenWindow = p.fullScreen;
  int32_t side = p.fullScreen ? 0 : kHeadlessFrameSide, top = p.fullScreen ? 0 : kHeadlessFrameTop;
  client = {p.x + side, p.y + top, p.x + side + p.clientWidth, p.y + top + p.clientHeight};
  if (p.fullScreen) client = {0, 0, p.clientWidth, p.clientHeight};
  cursorHidden = p.fullScreen;
  maximised = false;
  return true;
}

bool MainWindowExists() { return exists; }
// A window shown and focused makes the application the active one.
void ShowMainWindow() {
  if (!exists) return;
  shown = true;
  focused = true;
  PostWindowMessage({WindowMessageKind::Activate, 1});
}
void FocusMainWindow() { focused = exists; }
void SetMainWindowTitle(std::string_view newTitle) {
  if (exists) title = newTitle;
}
std::string MainWindowTitle() { return title; }

WindowBounds MainWindowClientRect() {
  if (!exists) return {};
  return {0, 0, client.Width(), client.Height()};
}
WindowBounds MainWindowClientScreenRect() { return exists ? client : WindowBounds{}; }
WindowBounds MainWindowOuterRect() {
  if (!exists) return {};
  if (fullScreenWindow) return client;
  return {client.left - kHeadlessFrameSide, client.top - kHeadlessFrameTop, client.right + kHeadlessFrameSide,
          client.bottom + kHeadlessFrameSide};
}
bool MainWindowMaximised() { return exists && maximised; }

void SetMainWindowCursorHidden(bool hidden) { cursorHidden = hidden; }
void DetachInputMethod() { imeDetached = true; }

void ReleaseMainWindow() { exists = shown = focused = false; }
void DestroyMainWindow() {
  ReleaseMainWindow();
  PostWindowMessage({WindowMessageKind::Destroy, 0});
}
