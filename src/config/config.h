// Configuration subsystem: the configuration screen with its four pages, the
// key-definition screen, the message-position screen, and the names of input
// codes (KeyName) that every screen showing a binding uses.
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
  Running,  // stay on the screen
  Leave,    // settings written; the title comes next
};

// One frame of the configuration screen: input, sub-screens, leaving. Called
// by the Config state each frame before ConfigDraw.
ConfigResult ConfigTick();
// Draws the screen (or its open sub-screen) as the last tick left it.
void ConfigDraw();
// Forgets every page, cursor and key-definition state (tests, a fresh start).
void ResetConfigScreen();
