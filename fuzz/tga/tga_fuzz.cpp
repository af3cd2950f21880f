// Feeds arbitrary bytes to the TGA decoder: a decoded picture has exactly
// width x height words, and nothing may read or write outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TgaImage image;
  if (DecodeTga(data, size, &image) == S_OK) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) std::abort();
  }
  return 0;
}
