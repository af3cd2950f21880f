// The song cache reader must take any bytes: it never reads past them, a
// cache it accepts keeps every folder within 512 charts and every text
// terminated, and writing what it read gives a cache that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "library/song_list.h"

namespace {

void Check(const SongCacheFile &cache) {
  for (const SongFolder &f : cache.folders) {
    if (f.chartCount <= 0 || f.chartCount > kMaxChartsPerFolder) std::abort();
    if (static_cast<size_t>(f.chartCount) != f.charts.size()) std::abort();
    for (const SongHeader &h : f.charts) {
      if (h.filePath[255] != '\0' || h.title[255] != '\0' || h.artist[255] != '\0' || h.genre[255] != '\0')
        std::abort();
      if (h.pictureLayers < 0 || h.pictureLayers > 2) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so a read past the end is caught.
  std::string bytes(reinterpret_cast<const char *>(data), size);
  SongCacheFile cache;
  std::string error;
  if (!ParseSongCache(bytes, cache, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  Check(cache);
  // Written again, it reads back the same. (Charts with paths starting with
  // '*' or '?', empty paths, or a text cut at a NUL byte change on writing:
  // those are compared after one more round.)
  std::string again = SerializeSongCache(cache.jukebox, cache.folders);
  SongCacheFile back;
  if (!ParseSongCache(again, back, &error)) std::abort();
  Check(back);
  std::string third = SerializeSongCache(back.jukebox, back.folders);
  if (third != again) std::abort();
  if (back.jukebox != cache.jukebox) std::abort();
  return 0;
}
