// Accepts a file whose name ends in ".probe" only when the 2048-byte probe
// buffer is zero after the file's first four bytes (the test file has four).
#include <cstdlib>
#include <cstring>

#include "platform/image_plugin_api.h"

extern "C" __attribute__((visibility("default"))) int IsSupported(const char *fileName, const void *firstBytes) {
  const size_t n = std::strlen(fileName);
  if (n < 6 || std::strcmp(fileName + n - 6, ".probe") != 0) return 0;
  const auto *p = static_cast<const unsigned char *>(firstBytes);
  for (int i = 4; i < 2048; ++i)
    if (p[i] != 0) return 0;
  return 1;
}

extern "C" __attribute__((visibility("default"))) int GetPicture(const char *, long, unsigned int, void **info,
                                                                 void **bits, KvoProgressProc, long) {
  // A 2 x 1 picture, 24 bits: red, then green.
  auto *h = static_cast<KvoBitmapInfoHeader *>(std::calloc(1, sizeof(KvoBitmapInfoHeader)));
  auto *b = static_cast<unsigned char *>(std::calloc(1, 8));
  h->biSize = sizeof(KvoBitmapInfoHeader);
  h->biWidth = 2;
  h->biHeight = 1;
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = 8;
  b[2] = 0xFF;  // blue, green, red
  b[4] = 0xFF;
  *info = h;
  *bits = b;
  return 0;
}
