// Bitmaps service: the in-memory bitmap that stands in for a GDI bitmap, and
// our decoder of Windows bitmap files (1, 4, 8, 16, 24 and 32 bits per pixel,
// RLE4 and RLE8, bottom-up and top-down rows).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A decoded picture: pixels as 0x00RRGGBB, row 0 at the top. bitsPerPixel and
// colourTable are those of the source (the table as 0x00RRGGBB, empty above
// 8 bits per pixel).
struct Bitmap {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;
  std::vector<uint32_t> colourTable;
  std::vector<uint32_t> pixels;
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
using BitmapPtr = std::unique_ptr<Bitmap>;

// Largest picture side the decoders accept, so a forged header cannot ask for
// gigabytes.
constexpr int32_t kMaxBitmapSide = 16384;

// A whole .bmp file. nullptr when it is not a bitmap we read. A file whose
// pixel data ends early still gives a bitmap; missing pixels are black.
BitmapPtr DecodeBmp(const uint8_t *data, size_t size);
// A bitmap info block (header and colour table) with its pixel bits, as the
// image plug-ins return them. nullptr when the header is not one we read or
// the bits are shorter than the header says.
BitmapPtr DecodeDib(const uint8_t *info, size_t infoSize, const uint8_t *bits, size_t bitsSize);
// Pictures above this many pixels are refused (64 MB of pixels).
constexpr int64_t kMaxPixels = int64_t{1} << 24;
// Pictures a chart names: the screen never shows more than 640 x 480 of one,
// so anything past 2048 x 2048 pixels is refused before it is decoded.
constexpr int64_t kMaxChartPicturePixels = int64_t{2048} * 2048;
// Largest picture file read (the biggest uncompressed 32-bit picture that fits
// kMaxPixels, with its headers).
constexpr size_t kMaxPictureFileBytes = (size_t{1} << 26) + 4096;
// Reads and decodes a file; nullptr when it does not open, is not a regular
// file, decodes to nothing or has more than `maxPixels` pixels.
BitmapPtr LoadBmpFile(std::string_view path, int64_t maxPixels = kMaxPixels);
