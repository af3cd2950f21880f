// The SDL key positions map to the scan codes the bindings store: every pair
// below is the key's documented set-1 code (extended keys 128 + base code).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/sdl/input_sdl_keymap.h"

namespace {

struct Expected {
  SDL_Scancode sdl;
  int scanCode;
  const char *key;
};

// Written from the keyboard's scan-code chart, independently of the table.
const Expected kExpected[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "Escape"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_9, 0x0A, "9"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "-"},
    {SDL_SCANCODE_EQUALS, 0x0D, "="},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "Backspace"},
    {SDL_SCANCODE_TAB, 0x0F, "Tab"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "["},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "]"},
    {SDL_SCANCODE_RETURN, 0x1C, "Enter"},
    {SDL_SCANCODE_LCTRL, 0x1D, "left Ctrl"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_D, 0x20, "D"},
    {SDL_SCANCODE_F, 0x21, "F"},
    {SDL_SCANCODE_K, 0x25, "K"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, ";"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "'"},
    {SDL_SCANCODE_GRAVE, 0x29, "`"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "left Shift"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "\\"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_X, 0x2D, "X"},
    {SDL_SCANCODE_C, 0x2E, "C"},
    {SDL_SCANCODE_V, 0x2F, "V"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, ","},
    {SDL_SCANCODE_PERIOD, 0x34, "."},
    {SDL_SCANCODE_SLASH, 0x35, "/"},
    {SDL_SCANCODE_RSHIFT, 0x36, "right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "numpad *"},
    {SDL_SCANCODE_LALT, 0x38, "left Alt"},
    {SDL_SCANCODE_SPACE, 0x39, "Space"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "Caps Lock"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_F5, 0x3F, "F5"},
    {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "Num Lock"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, "Scroll Lock"},
    {SDL_SCANCODE_KP_7, 0x47, "numpad 7"},
    {SDL_SCANCODE_KP_8, 0x48, "numpad 8"},
    {SDL_SCANCODE_KP_9, 0x49, "numpad 9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "numpad -"},
    {SDL_SCANCODE_KP_4, 0x4B, "numpad 4"},
    {SDL_SCANCODE_KP_5, 0x4C, "numpad 5"},
    {SDL_SCANCODE_KP_6, 0x4D, "numpad 6"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "numpad +"},
    {SDL_SCANCODE_KP_1, 0x4F, "numpad 1"},
    {SDL_SCANCODE_KP_2, 0x50, "numpad 2"},
    {SDL_SCANCODE_KP_3, 0x51, "numpad 3"},
    {SDL_SCANCODE_KP_0, 0x52, "numpad 0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "numpad ."},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "ISO \\"},
    {SDL_SCANCODE_F11, 0x57, "F11"},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_F13, 0x64, "F13"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "kana"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "convert"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "no convert"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "yen"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "numpad Enter"},
    {SDL_SCANCODE_RCTRL, 0x9D, "right Ctrl"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "numpad /"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "Print Screen"},
    {SDL_SCANCODE_RALT, 0xB8, "right Alt"},
    {SDL_SCANCODE_PAUSE, 0xC5, "Pause"},
    {SDL_SCANCODE_HOME, 0xC7, "Home"},
    {SDL_SCANCODE_UP, 0xC8, "up"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "Page Up"},
    {SDL_SCANCODE_LEFT, 0xCB, "left"},
    {SDL_SCANCODE_RIGHT, 0xCD, "right"},
    {SDL_SCANCODE_END, 0xCF, "End"},
    {SDL_SCANCODE_DOWN, 0xD0, "down"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "Page Down"},
    {SDL_SCANCODE_INSERT, 0xD2, "Insert"},
    {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    {SDL_SCANCODE_LGUI, 0xDB, "left Windows"},
    {SDL_SCANCODE_RGUI, 0xDC, "right Windows"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "Apps"},
};

TEST(SdlKeymap, KnownKeysHaveTheirScanCodes) {
  for (const Expected &e : kExpected) EXPECT_EQ(ScanCodeFromSdl(e.sdl), e.scanCode) << e.key;
}

TEST(SdlKeymap, LetterAndDigitRowsAreComplete) {
  // The rows the name entry reads, letter by letter.
  const char *rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int starts[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      const SDL_Scancode sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (rows[r][i] - 'A'));
      EXPECT_EQ(ScanCodeFromSdl(sc), starts[r] + i) << rows[r][i];
    }
  }
  for (int d = 1; d <= 9; ++d) EXPECT_EQ(ScanCodeFromSdl(SDL_SCANCODE_1 + d - 1), 1 + d);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(ScanCodeFromSdl(SDL_SCANCODE_F1 + f), 0x3B + f);
}

TEST(SdlKeymap, EveryDefaultBindingKeyIsReachable) {
  // Each key the default bindings use must come from some SDL key.
  std::set<int> reachable;
  for (const SdlKeyPair &p : kSdlKeyPairs) reachable.insert(p.scanCode);
  for (int code : {203, 205, 200, 208, 201, 209, 28, 1, 29, 56, 63, 64, 65, 66, 11, 3, 2, 5, 4, 59, 88, 62,
                   61, 68, 67, 42, 44, 31, 45, 32, 46, 33, 47, 54, 50, 37, 51, 38, 52, 39, 53, 184, 157}) {
    EXPECT_TRUE(reachable.count(code)) << code;
  }
}

TEST(SdlKeymap, NoTwoKeysShareACodeUnlessTheyAreOneKey) {
  // Only the ISO key beside Enter (same position as backslash) and the two
  // mute keys share a code.
  std::map<int, int> uses;
  for (const SdlKeyPair &p : kSdlKeyPairs) {
    EXPECT_GT(p.scanCode, 0);
    ++uses[p.scanCode];
  }
  for (auto [code, n] : uses) {
    if (code == 0x2B || code == 0xA0) EXPECT_EQ(n, 2) << code;
    else EXPECT_EQ(n, 1) << code;
  }
  EXPECT_EQ(ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(ScanCodeFromSdl(-1), 0);
  EXPECT_EQ(ScanCodeFromSdl(SDL_NUM_SCANCODES), 0);
}

}  // namespace
