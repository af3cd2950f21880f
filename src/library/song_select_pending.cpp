// Placeholders of the song-select screen and the song list: an empty frame
// that chooses nothing, and no list to free.
#include "library/song_select.h"

void SongSelectFrame(std::string_view, std::string &) {}
void FreeSongList() {}
