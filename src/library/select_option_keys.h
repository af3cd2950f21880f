// The option keys that song select and course select share: each steps one
// play option with the mode sound. Song select adds the player key, which
// only it has.
#pragma once
#include <array>

#include "input/input.h"
#include "settings/option_block.h"

struct SelectOptionKey {
  int action;                  // the key's action
  void (*step)(OptionBlock &);  // the option it steps
};

// In the order the screens read them.
extern const std::array<SelectOptionKey, 3> kSelectOptionKeys;

// Steps the option of each key `pressed` reports this frame, with the mode
// sound for each.
void RunSelectOptionKeys(bool (*pressed)(int action), OptionBlock &block);
