// The binding table and its defaults (keyboard scan codes in the PC set-1
// numbering the input backends report).
#include "input/default_bindings.h"

std::array<ActionBindings, kActionCount> actionBindings{};

namespace {

// First binding of each action, by action number.
constexpr std::array<int32_t, kActionCount> kDefaultKeys = {
    203,  // 0 cursor left: left arrow
    205,  // 1 cursor right: right arrow
    200,  // 2 cursor up: up arrow
    208,  // 3 cursor down: down arrow
    201,  // 4 page up
    209,  // 5 page down
    28,   // 6 select: Enter
    1,    // 7 cancel: Escape
    29,   // 8 jukebox: left Ctrl
    56,   // 9 spare: left Alt
    63,   // 10 select player: F5
    64,   // 11 select mode: F6
    65,   // 12 select notes: F7
    66,   // 13 select view: F8
    11,   // 14 pause: 0
    3,    // 15 volume up: 2
    2,    // 16 volume down: 1
    64,   // 17 tone up: F6
    63,   // 18 tone down: F5
    66,   // 19 effect up: F8
    65,   // 20 effect down: F7
    5,    // 21 tempo up: 4
    4,    // 22 tempo down: 3
    59,   // 23 1P autoplay: F1
    88,   // 24 2P autoplay: F12
    62,   // 25 1P speed up: F4
    61,   // 26 1P speed down: F3
    68,   // 27 2P speed up: F10
    67,   // 28 2P speed down: F9
    42,   // 29 1P scratch: left Shift
    44,   // 30 1P button 1: Z
    31,   // 31 S
    45,   // 32 X
    32,   // 33 D
    46,   // 34 C
    33,   // 35 F
    47,   // 36 V
    54,   // 37 2P scratch: right Shift
    50,   // 38 2P button 1: M
    37,   // 39 K
    51,   // 40 comma
    38,   // 41 L
    52,   // 42 full stop
    39,   // 43 semicolon
    53,   // 44 slash
    56,   // 45 1P special: left Alt
    184,  // 46 2P special: right Alt
    157,  // 47 console: right Ctrl
};

}  // namespace

void DefaultBindings() {
  for (int a = 0; a < kActionCount; ++a) {
    actionBindings[a].codes.fill(0);
    actionBindings[a].codes[0] = kDefaultKeys[a];
    actionBindings[a].lastBinding = 0;
  }
}
