// Windows bitmap decoder. Reads every header size from the 12-byte core
// header to the 124-byte fifth version; pixels outside the picture, palette
// indexes past the table and data past the end of the input are never touched.
#include "platform/bmp.h"

#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

// Turns a bitmap file, or an info block with separate bits, into a Bitmap of 0x00RRGGBB pixels.
// ParseHeader checks the header and reduces its variants to one Header, from which DecodeRle
// unpacks the run-length forms and DecodeRgb the others. DecodeBmp has to find the pixel data
// itself and accepts data that ends early, while DecodeDib is given the bits and has Decode refuse
// uncompressed ones that are too short. LoadBmpFile can turn a picture down by its header before
// its pixels are allocated.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit in an int. The caller checks that four bytes are there.
uint32_t U32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// After a successful ParseHeader width and height are positive, and topDown holds the sign of the
// stored height. The masks are in the order red, green, blue and stay zero for 24 bits and for
// palette pictures.
struct Header {
  int32_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bitCount = 0, compression = 0;
  uint32_t masks[3] = {0, 0, 0};
  std::vector<uint32_t> table;
  size_t size = 0;  // bytes of header, masks and table
};

int Shift(uint32_t mask) {
  int n = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// Counts the unbroken ones from the lowest set bit up: 0x03E0 gives 5. A gap in the mask ends the
// count.
int Width(uint32_t mask) {
  mask >>= Shift(mask);
  int n = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++n;
  }
  return n;
}

uint32_t Expand(uint32_t value, uint32_t mask) {
  // A zero mask has width 0, and the loop below would then step by 0 and never end.
  if (!mask) return 0;
  const int w = Width(mask);
  uint32_t v = (value & mask) >> Shift(mask);
  if (w >= 8) return (v >> (w - 8)) & 0xFF;
  uint32_t out = 0;
  // Repeats the bits of a narrow channel until eight are filled, so full intensity becomes 255.
  // With five bits, 0x10 gives 0x80 shifted left by 3 and 0x04 shifted right by 2, together 0x84.
  for (int s = 8 - w; s > -w; s -= w) out |= s >= 0 ? v << s : v >> -s;
  return out & 0xFF;
}

// Table entries are appended, so `h` must be a fresh Header; on false it may be partly filled.
bool ParseHeader(const uint8_t *info, size_t infoSize, Header *h) {
  if (infoSize < 12) return false;
  const uint32_t headerSize = U32(info);
  bool core = false;
  if (headerSize == 12) {
    core = true;
    h->width = U16(info + 4);
    h->height = static_cast<int16_t>(U16(info + 6));
    h->bitCount = U16(info + 10);
    h->compression = kRgb;
  } else if (headerSize >= 40 && headerSize <= 124 && headerSize <= infoSize) {
    h->width = static_cast<int32_t>(U32(info + 4));
    h->height = static_cast<int32_t>(U32(info + 8));
    h->bitCount = U16(info + 14);
    h->compression = U32(info + 16);
  } else {
    return false;
  }
  if (h->height < 0) {
    // The negation below would not fit in 32 bits.
    if (h->height == INT32_MIN) return false;
    h->topDown = true;
    h->height = -h->height;
  }
  if (h->width <= 0 || h->height <= 0 || h->width > kMaxBitmapSide || h->height > kMaxBitmapSide) return false;
  // The side limit alone would let through 16384 x 16384, sixteen times kMaxPixels.
  if (static_cast<int64_t>(h->width) * h->height > kMaxPixels) return false;
  switch (h->bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (h->compression == kRle8 && h->bitCount != 8) return false;
  if (h->compression == kRle4 && h->bitCount != 4) return false;
  if (h->compression == kBitfields && h->bitCount != 16 && h->bitCount != 32) return false;
  if (h->compression > kBitfields) return false;
  size_t pos = headerSize;
  if (h->compression == kBitfields) {
    // Headers of 52 bytes or more hold the masks themselves; after a shorter one they follow as 12
    // extra bytes, which pos must skip.
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) h->masks[i] = U32(info + 40 + 4 * i);
    } else {
      if (infoSize < pos + 12) return false;
      for (int i = 0; i < 3; ++i) h->masks[i] = U32(info + pos + 4 * i);
      pos += 12;
    }
  } else if (h->bitCount == 16) {
    h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
  } else if (h->bitCount == 32) {
    h->masks[0] = 0x00FF0000, h->masks[1] = 0x0000FF00, h->masks[2] = 0x000000FF;
  }
  if (h->bitCount <= 8) {
    uint32_t count = core ? 0 : U32(info + 32);
    const uint32_t full = 1u << h->bitCount;
    // A count of 0 stands for the full table, 16 entries at 4 bits; a larger count than the pixels
    // can index is cut to that.
    if (count == 0 || count > full) count = full;
    const size_t entry = core ? 3 : 4;
    for (uint32_t i = 0; i < count && pos + entry <= infoSize; ++i, pos += entry)
      h->table.push_back(static_cast<uint32_t>(info[pos + 2]) << 16 | info[pos + 1] << 8 | info[pos]);
    // A shorter table than the header claims: the missing entries are black.
  } else if (!core && h->compression == kRgb) {
    // Some writers keep a colour table of used colours with true-colour
    // pictures; it is skipped.
    uint32_t count = U32(info + 32);
    if (count <= 256) pos += count * 4;
  }
  // With a skipped colour table this can exceed the input, so DecodeBmp limits the offset it makes
  // from it.
  h->size = pos;
  return true;
}

uint32_t TableColour(const Header &h, uint32_t index) {
  return index < h.table.size() ? h.table[index] : 0;
}

// Fills image row `y` (0 at the top) from stream row `i`.
int32_t ImageRow(const Header &h, int32_t i) { return h.topDown ? i : h.height - 1 - i; }

void DecodeRgb(const Header &h, const uint8_t *bits, size_t size, Bitmap *out) {
  // Rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const size_t stride = ((static_cast<size_t>(h.width) * h.bitCount + 31) / 32) * 4;
  for (int32_t i = 0; i < h.height; ++i) {
    const size_t start = stride * i;
    if (start >= size) break;
    const uint8_t *row = bits + start;
    const size_t avail = std::min(stride, size - start);
    uint32_t *to = out->pixels.data() + static_cast<size_t>(ImageRow(h, i)) * h.width;
    for (int32_t x = 0; x < h.width; ++x) {
      const size_t bit = static_cast<size_t>(x) * h.bitCount;
      // Bytes of the row up to the end of this pixel, so a row cut short is still decoded to its
      // last complete pixel.
      const size_t need = (bit + h.bitCount + 7) / 8;
      if (need > avail) break;
      const uint8_t *p = row + bit / 8;
      uint32_t c = 0;
      switch (h.bitCount) {
        case 1: c = TableColour(h, (*p >> (7 - bit % 8)) & 1); break;
        case 4: c = TableColour(h, (*p >> (4 - bit % 8)) & 0xF); break;
        case 8: c = TableColour(h, *p); break;
        case 16: {
          const uint32_t v = U16(p);
          c = Expand(v, h.masks[0]) << 16 | Expand(v, h.masks[1]) << 8 | Expand(v, h.masks[2]);
          break;
        }
        case 24: c = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]; break;
        case 32: {
          const uint32_t v = U32(p);
          c = Expand(v, h.masks[0]) << 16 | Expand(v, h.masks[1]) << 8 | Expand(v, h.masks[2]);
          break;
        }
      }
      to[x] = c;
    }
  }
}

// The data is a series of byte pairs: a repeat count with its value, or a zero followed by a
// command. Pixels that are jumped over keep the zero Decode filled in, so they are black and not
// table entry 0.
void DecodeRle(const Header &h, const uint8_t *bits, size_t size, Bitmap *out) {
  const bool four = h.compression == kRle4;
  int32_t x = 0, i = 0;  // column and stream row
  size_t pos = 0;
  auto put = [&](uint32_t index) {
    if (x >= 0 && x < h.width && i < h.height)
      out->pixels[static_cast<size_t>(ImageRow(h, i)) * h.width + x] = TableColour(h, index);
    ++x;
  };
  while (pos + 2 <= size && i < h.height) {
    const uint8_t count = bits[pos], value = bits[pos + 1];
    pos += 2;
    if (count > 0) {
      // At 4 bits the two halves of the value alternate: count 5 with 0x12 gives 1, 2, 1, 2, 1.
      for (int n = 0; n < count && x < h.width; ++n)
        put(four ? (n % 2 ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++i;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // move right and up the picture
      if (pos + 2 > size) break;
      x += bits[pos];
      i += bits[pos + 1];
      pos += 2;
    } else {  // a run of literal pixels, padded to 16 bits
      const size_t bytes = four ? (value + 1u) / 2 : value;
      for (int n = 0; n < value; ++n) {
        const size_t at = pos + (four ? n / 2 : n);
        if (at >= size) break;
        put(four ? (n % 2 ? bits[at] & 0xF : bits[at] >> 4) : bits[at]);
      }
      // Five 4-bit pixels take 3 bytes and are stored in 4; without the padding the next pair
      // would be read out of step.
      pos += (bytes + 1) & ~size_t{1};
    }
  }
}

BitmapPtr Decode(const uint8_t *info, size_t infoSize, const uint8_t *bits, size_t bitsSize, bool strict) {
  Header h;
  if (!ParseHeader(info, infoSize, &h)) return nullptr;
  // Only uncompressed data has a length known from the header; run-length data may end early by
  // its own command.
  if (strict && (h.compression == kRgb || h.compression == kBitfields)) {
    const size_t stride = ((static_cast<size_t>(h.width) * h.bitCount + 31) / 32) * 4;
    if (bitsSize < stride * h.height) return nullptr;
  }
  auto bmp = std::make_unique<Bitmap>();
  bmp->width = h.width;
  bmp->height = h.height;
  bmp->bitsPerPixel = static_cast<int32_t>(h.bitCount);
  bmp->colourTable = h.table;
  bmp->pixels.assign(static_cast<size_t>(h.width) * h.height, 0u);
  if (h.compression == kRle4 || h.compression == kRle8)
    DecodeRle(h, bits, bitsSize, bmp.get());
  else
    DecodeRgb(h, bits, bitsSize, bmp.get());
  return bmp;
}

}  // namespace

BitmapPtr DecodeBmp(const uint8_t *data, size_t size) {
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return nullptr;
  const uint8_t *info = data + 14;
  const size_t infoSize = size - 14;
  // Parsed here only for the size of header and table; Decode parses again into its own Header.
  Header h;
  if (!ParseHeader(info, infoSize, &h)) return nullptr;
  // The pixel offset of the file header, when it points past the header and
  // table and inside the file; else the pixels follow the table.
  size_t offset = U32(data + 10);
  if (offset < 14 + h.size || offset > size) offset = 14 + h.size;
  // Keeps `size - offset` from wrapping when the table is said to reach past the end.
  if (offset > size) offset = size;
  return Decode(info, infoSize, data + offset, size - offset, false);
}

BitmapPtr DecodeDib(const uint8_t *info, size_t infoSize, const uint8_t *bits, size_t bitsSize) {
  if (!info || !bits) return nullptr;
  return Decode(info, infoSize, bits, bitsSize, true);
}

BitmapPtr LoadBmpFile(std::string_view path, int64_t maxPixels) {
  std::string data;
  if (!ReadWholeFile(path, data, kMaxPictureFileBytes)) return nullptr;
  const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
  // ParseHeader already enforces kMaxPixels, so only a lower limit needs this look: 3000 x 2000 is
  // refused under kMaxChartPicturePixels. A header that does not parse is left for DecodeBmp to
  // reject.
  if (maxPixels < kMaxPixels && data.size() >= 14) {
    Header h;
    if (ParseHeader(bytes + 14, data.size() - 14, &h) && static_cast<int64_t>(h.width) * h.height > maxPixels)
      return nullptr;
  }
  return DecodeBmp(bytes, data.size());
}
