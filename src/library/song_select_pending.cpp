// Placeholder of the song-select screen: an empty frame that chooses nothing.
#include "library/song_select.h"

void SongSelectFrame(std::string_view, std::string &) {}
