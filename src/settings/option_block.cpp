// Definitions of the option block and the play modifiers.
#include "settings/option_block.h"

OptionBlock options{};
PlayModifiers playModifiers{};
