// TGA decoder for true-colour pictures, plain or run-length encoded.
#include "platform/tga.h"

#include <algorithm>

HRESULT DecodeTga(const uint8_t *data, size_t size, TgaImage *out) {
  if (!out) return E_INVALIDARG;
  // A file shorter than its header reads as zero bytes past its end.
  uint8_t header[18] = {};
  std::copy(data, data + std::min<size_t>(size, 18), header);
  const uint8_t idLength = header[0], mapType = header[1], type = header[2];
  if (mapType != 0 || (type != 2 && type != 10)) return E_FAIL;
  const uint32_t width = header[12] | header[13] << 8;
  const uint32_t height = header[14] | header[15] << 8;
  const uint32_t depth = header[16];
  const bool topDown = (header[17] & 0x20) != 0;
  // Beyond this many pixels (64 MB) the allocation counts as failed.
  if (static_cast<uint64_t>(width) * height > (uint64_t{1} << 24)) return E_FAIL;
  out->width = width;
  out->height = height;
  out->bitsPerPixel = depth;
  out->pixels.assign(static_cast<size_t>(width) * height, 0u);

  const size_t pixelBytes = depth == 32 ? 4 : 3;
  size_t pos = 18 + idLength;
  auto readPixel = [&](uint32_t *word) {
    if (pos + pixelBytes > size) {
      pos = size;
      return false;
    }
    const uint8_t *p = data + pos;
    const uint32_t alpha = pixelBytes == 4 ? p[3] : 255;
    *word = static_cast<uint32_t>(p[2]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[0] << 8 | alpha;
    pos += pixelBytes;
    return true;
  };

  for (uint32_t i = 0; i < height && pos < size; ++i) {
    uint32_t *row = out->pixels.data() + static_cast<size_t>(topDown ? i : height - 1 - i) * width;
    uint32_t x = 0;
    if (type == 2) {
      while (x < width && readPixel(&row[x])) ++x;
      continue;
    }
    // Packets until the row is full; a packet running past the row's end is
    // cut there (its remaining pixels are dropped).
    while (x < width && pos < size) {
      const uint8_t h = data[pos++];
      const uint32_t count = (h & 0x7Fu) + 1;
      if (h & 0x80) {
        uint32_t word;
        if (!readPixel(&word)) break;
        for (uint32_t n = 0; n < count && x < width; ++n) row[x++] = word;
      } else {
        for (uint32_t n = 0; n < count; ++n) {
          uint32_t word;
          if (!readPixel(&word)) break;
          if (x < width) row[x++] = word;
        }
      }
    }
  }
  return S_OK;
}
