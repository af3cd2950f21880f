// Mock-ups of the title, song-select, play and results screens built from the
// skin pictures, written as screen-*.png.
#pragma once
#include <string>

#include "image.h"
#include "text.h"

bool WriteScreens(const std::string &out, const gen::Image &font, const gen::Image &play, const gen::Image &select,
                  const gen::Image &back, const gen::Image &music, const gen::Image &result, const gen::Image *bga,
                  const gen::Face &face);
