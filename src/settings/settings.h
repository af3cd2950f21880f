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

// Scroll time and lane cover, all off by default.
// [KVO] SCROLLMODE: how the note speed is set. 0 the speed ladder (SPEED1,
// SPEED2); 1, 2, 3 a speed chosen so that a note at the chart's start tempo,
// main tempo (the one held longest) or highest tempo is visible for
// SCROLLTIME ms; 4 constant: every note is visible for SCROLLTIME ms whatever
// the tempo.
enum ScrollMode : int32_t {
  kScrollLadder = 0,
  kScrollStartTempo = 1,
  kScrollMainTempo = 2,
  kScrollHighestTempo = 3,
  kScrollConstant = 4,
};
constexpr int32_t kScrollModeHighest = kScrollConstant;
extern int32_t scrollMode;
// [KVO] SCROLLTIME: ms a note takes from the top of the uncovered lanes to the
// judgement line; the note-speed keys change it by kScrollTimeStepMs.
constexpr int32_t kScrollTimeDefaultMs = 1000, kScrollTimeMinMs = 100, kScrollTimeMaxMs = 5000;
constexpr int32_t kScrollTimeStepMs = 25;
extern int32_t scrollTimeMs;
// [KVO] LANECOVER and LANELIFT: the covers over the lanes from the top and
// from the judgement line up, in thousandths of the lane height (0 none).
// Each is read as it stands; a play takes the lift only as far as leaves a
// tenth of the lanes open.
constexpr int32_t kLaneCoverMax = 900;
constexpr int32_t kLaneCoverStep = 10;  // per key press during a play
extern int32_t laneCoverTop;
extern int32_t laneCoverBottom;
// The four above back to their defaults.
void ResetScrollSettings();

// [KVO] JUDGEOFFSET: milliseconds, -99..+99, default 0. A press is judged as
// if it happened that much earlier; positive for a player who presses late.
// Key sounds still sound at the press.
extern int32_t judgeOffsetMs;
// [KVO] DISPLAYOFFSET: milliseconds, -99..+99, default 0. Notes, measure lines
// and long notes are drawn as if the chart were that much later (positive:
// they reach the judgement line later); the judgement does not move.
extern int32_t displayOffsetMs;
// [KVO] FASTSLOW: 1 shows "FAST"/"SLOW" and the press error in ms beside each
// judgement word below the best one; 0 (the default) shows nothing.
extern int32_t fastSlowShown;
// [KVO] SCALING: how the 640 x 480 picture fills a window or screen of another
// size. 0 (the default) the largest 4:3 rectangle that fits, smoothly scaled;
// 1 whole multiples only (sharp pixels); 2 stretched to the whole window.
constexpr int32_t kScalingHighest = 2;
extern int32_t scalingMode;
constexpr int32_t kOffsetLimitMs = 99;
// An offset as the settings keep it: within -99..+99.
int32_t ClampOffsetMs(int32_t ms);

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
