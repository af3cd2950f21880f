// The header scan must accept any bytes: the record stays terminated and its
// marks within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "chart/chart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SongHeader h;
  ChartExtra extra;
  ScanHeaderBytes("/nonexistent-kvo-fuzz/chart.bms",
                  std::string_view(reinterpret_cast<const char *>(data), size), h, &extra);
  if (h.title[255] != '\0' || h.artist[255] != '\0' || extra.videoFile[255] != '\0') std::abort();
  if (h.measureCount < 2 || h.measureCount > 1001) std::abort();
  if (extra.lnEndObject != kNoLnEndObject && (extra.lnEndObject < 0 || extra.lnEndObject >= kKeySoundIds))
    std::abort();
  uint8_t rec[kSongHeaderBytes];
  WriteSongHeader(h, rec);
  SongHeader back;
  ReadSongHeader(rec, back);
  uint8_t again[kSongHeaderBytes];
  WriteSongHeader(back, again);
  if (std::memcmp(rec, again, sizeof rec) != 0) std::abort();
  return 0;
}
