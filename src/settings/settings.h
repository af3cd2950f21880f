// Settings subsystem: the option block (option_block.h) and its file kvo.ini,
// with the message positions, the key bindings (input/default_bindings.h) and
// the materials folder.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/option_block.h"

// Vertical positions in pixels of the judgement word, the big combo and the
// small combo (POSITION 1-3, stored in tens of pixels).
constexpr std::array<int32_t, 3> kDefaultMessagePositions = {330, 140, 250};
extern std::array<int32_t, 3> messagePositions;

// Folder of shared chart materials ("<name>" file names), ending with '/'.
extern std::string materialsFolder;
// [KVO] RESOURCEBUDGET: megabytes a chart's key sounds and pictures may take
// together; 0 (the default) means a quarter of the machine's memory.
extern int32_t resourceBudgetMb;

// Fills the option block, the play modifiers' window rectangle, the message
// positions, the bindings and the materials folder from the file at `path`
// (defaults when it cannot be read). Called once at start-up. Returns 1 when
// the file was read, 0 when the defaults were taken.
bool ReadSettings(std::string_view path);

// Writes everything back to settingsPath (app/app_state.h) in one atomic
// replacement; other sections and keys of the file are kept. Write errors are
// ignored. Called on leaving, by FatalMessage and by the configuration screen.
void WriteSettings();

// The window placement WriteSettings stores: x and y of the outer rectangle,
// width and height of the client area.
struct WindowRect {
  int32_t x, y, width, height;
};
// Fills `rect` and returns 1 when the window is shown as a normal window (not
// full screen, not maximised); returns 0 otherwise, and X/Y/WIDTH/HEIGHT are
// then left as they are in the file. Installed by the window code at start-up;
// without a provider the rectangle is never written.
using WindowRectProvider = bool (*)(WindowRect &rect);
void SetWindowRectProvider(WindowRectProvider provider);
