// Configuration subsystem: the configuration screen with its five pages, the
// key-definition screen, the message-position screen, the calibration screen,
// and the names of input codes (KeyName) that every screen showing a binding
// uses.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The display name of an input code (input/input.h code space): "K_ESC",
// "JS2_BTN3", "MD1_60", "MD2_LF", or lower-case hexadecimal for a keyboard
// code without a name ("c5"). 0 and negative codes give "".
std::string KeyName(int code);

// What a tick of the configuration screen decided.
enum class ConfigResult : uint8_t {
  Running,           // stay on the screen
  Leave,             // settings written; the title comes next
  CalibrateJudge,    // the calibration screen, tapping to the click, comes next
  CalibrateDisplay,  // the calibration screen, the flashing bar, comes next
};

// One frame of the configuration screen: input, sub-screens, leaving. Called
// by the Config state each frame before ConfigDraw.
ConfigResult ConfigTick();
// Draws the screen (or its open sub-screen) as the last tick left it.
void ConfigDraw();
// Forgets every page, cursor and key-definition state (tests, a fresh start).
void ResetConfigScreen();

// The calibration screen: a click at 120 BPM from a system sound. In the
// judge mode the player taps a lane key to it; after 32 taps the mean and the
// spread of the tap errors show, and SELECT takes the mean as the judge
// offset. In the display mode a bar flashes at each click moved by the
// working display offset, which the cursor keys change in 1 ms steps until
// SELECT takes it. CANCEL leaves either without a change.
enum class CalibrationMode : uint8_t { Judge, Display };
enum class CalibrationResult : uint8_t {
  Running,  // stay on the screen
  Leave,    // done (an accepted offset is set and written); back to the configuration
};
// Starts the screen afresh in `mode`; its first tick starts the clicks. Called
// by the shell when it enters the Calibration state.
void OpenCalibration(CalibrationMode mode);
// One frame: input, the click, the taps, the result. Called by the
// Calibration state each frame before CalibrationDraw.
CalibrationResult CalibrationTick();
// Draws the screen as the last tick left it.
void CalibrationDraw();
