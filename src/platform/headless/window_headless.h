// Controls of the headless window, for tests: scripted system messages on the
// manual clock, a window-creation failure, and what the game asked of the
// window (title, cursor, message boxes shown).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// Back to no window, nothing scripted, no boxes recorded, empty queue.
void HeadlessResetWindow();
void HeadlessFailWindowCreation(bool fail);
// A display that refuses windows whose width or height is above `largest`
// (0, the default after a reset: none refused).
void HeadlessLimitWindowSide(int32_t largest);

// Scripted messages reach the queue once the manual clock has reached `atMs`
// (checked whenever the game looks at its queue). A blocking wait moves the
// clock on to the next scripted message; with nothing scripted it posts Quit
// with code -1 rather than hang.
void HeadlessScriptMessage(uint32_t atMs, const WindowMessage &message);
// Delivered when the game has looked at an empty queue `polls` more times
// (the main loop looks once per frame), whatever the clock says.
void HeadlessScriptMessageAfterPolls(int polls, const WindowMessage &message);
void HeadlessScriptActivate(uint32_t atMs, bool active);
void HeadlessScriptClose(uint32_t atMs);
// Moves the client area to `clientOnScreen` (screen coordinates) and sets the
// maximised state, then posts Move and Size.
void HeadlessScriptMoveSize(uint32_t atMs, const WindowBounds &clientOnScreen, bool maximised);

struct HeadlessMessageBox {
  std::string caption, text;
};
const std::vector<HeadlessMessageBox> &HeadlessMessageBoxes();
int HeadlessWindowWaits();  // blocking waits so far
bool HeadlessWindowShown();
bool HeadlessCursorHidden();
bool HeadlessInputMethodDetached();
bool HeadlessWindowFocused();
// Frame thickness the headless window pretends to have when windowed.
constexpr int32_t kHeadlessFrameSide = 8, kHeadlessFrameTop = 31;
