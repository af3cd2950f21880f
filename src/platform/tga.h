// Truevision TGA decoder for named images: colour-map type 0 with image type
// 2 (true colour) or 10 (run-length true colour).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

// Words are red << 24 | green << 16 | blue << 8 | alpha, row 0 at the top.
struct TgaImage {
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
  std::vector<uint32_t> pixels;
};

// S_OK, or E_FAIL for a kind we do not read or a size beyond the decoders'
// limit. A file that ends early is not an error: the missing pixels are 0.
HRESULT DecodeTga(const uint8_t *data, size_t size, TgaImage *out);
