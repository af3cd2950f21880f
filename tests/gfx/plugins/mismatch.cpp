// Claims a 100 x 100 picture but hands back bits for one row only.
#include <cstdlib>
#include <cstring>

#include "platform/image_plugin_api.h"

extern "C" __attribute__((visibility("default"))) int IsSupported(const char *fileName, const void *) {
  const size_t n = std::strlen(fileName);
  // The length check comes first so that the pointer never lands before the start of a name
  // shorter than the nine-character suffix.
  return n >= 9 && std::strcmp(fileName + n - 9, ".mismatch") == 0;
}

extern "C" __attribute__((visibility("default"))) int GetPicture(const char *, long, unsigned int, void **info,
                                                                 void **bits, KvoProgressProc, long) {
  auto *h = static_cast<KvoBitmapInfoHeader *>(std::calloc(1, sizeof(KvoBitmapInfoHeader)));
  h->biSize = sizeof(KvoBitmapInfoHeader);
  h->biWidth = 100;
  h->biHeight = 100;
  h->biPlanes = 1;
  h->biBitCount = 24;
  // 100 pixels of 3 bytes make a 300-byte row, already a multiple of four and so unpadded; all 100
  // rows would take 30000.
  h->biSizeImage = 300;
  *info = h;
  *bits = std::calloc(1, 300);
  return 0;
}
