// Song select and the song list. Until the screen exists,
// song_select_pending.cpp holds placeholders.
#pragma once
#include <string>
#include <string_view>

#include "library/song_list.h"

// One frame of the song-select screen. Writes the chosen chart's path into
// `result`, or "\n" to go back to the title; leaves it empty meanwhile.
void SongSelectFrame(std::string_view caption, std::string &result);
