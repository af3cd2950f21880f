// Feeds arbitrary bytes to the TGA decoder: a decoded picture has exactly
// width x height words, and nothing may read or write outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Claimed sizes above a million pixels only cost time zeroing the array;
  // the row and packet logic is the same for smaller ones.
  if (size >= 16 && static_cast<uint32_t>(data[12] | data[13] << 8) * static_cast<uint32_t>(data[14] | data[15] << 8) >
                        (1u << 20))
    return 0;
  TgaImage image;
  if (DecodeTga(data, size, &image) == S_OK) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) std::abort();
  }
  return 0;
}
