// Feeds arbitrary bytes to the bitmap decoder: every decoded picture must
// have exactly width x height pixels, and nothing may read or write outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (BitmapPtr b = DecodeBmp(data, size)) {
    if (b->pixels.size() != static_cast<size_t>(b->width) * b->height) std::abort();
  }
  // The same bytes past the file header as a plug-in's info block and bits.
  if (size > 14) {
    const size_t half = (size - 14) / 2;
    if (BitmapPtr b = DecodeDib(data + 14, half, data + 14 + half, size - 14 - half)) {
      if (b->pixels.size() != static_cast<size_t>(b->width) * b->height) std::abort();
    }
  }
  return 0;
}
