// Where the results screen asks for the player's name, and what it says, so
// that tests can check the prompt stays inside its panel.
#pragma once

#include <cstdint>

// The panel's rectangle, edges inclusive, and the colour of its frame.
struct NamePromptBox {
  int32_t left, top, right, bottom;
};
inline constexpr NamePromptBox kNamePromptPanel{404, 264, 636, 396};
inline constexpr uint32_t kNamePromptFrame = 0x606060;
// The lines under the field, one per way out.
inline constexpr const char *kNamePromptHelp[] = {
    "ENTER: keep the score",
    "     under this name",
    "ESC: leave, score not ranked",
};
