/* Interface of kvo's image-import plug-ins: shared objects named *.spi in the
 * program folder. A plug-in exports, with C linkage:
 *
 *   int IsSupported(const char *fileName, const void *firstBytes);
 *     Nonzero when the plug-in reads this picture. firstBytes holds 2048
 *     bytes when kvo searches for a plug-in (zero past the file's end) and the
 *     whole file when it loads one.
 *
 *   int GetPicture(const char *data, long length, unsigned int flags,
 *                  void **info, void **bits, KvoProgressProc progress,
 *                  long userData);
 *     Decodes the picture held in data (flags bit 0 set: data is in memory).
 *     On success returns 0 and sets *info to a KvoBitmapInfoHeader followed by
 *     its colour table, and *bits to the pixel rows as a Windows bitmap keeps
 *     them (each row padded to 4 bytes, bottom row first unless the height is
 *     negative). Both blocks come from malloc; kvo frees them with free.
 *     biSizeImage must hold the size of the bits block: a picture whose
 *     header does not match it is refused.
 */
#ifndef KVO_IMAGE_PLUGIN_API_H
#define KVO_IMAGE_PLUGIN_API_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 40-byte bitmap information header, little-endian as in a .bmp file. */
typedef struct KvoBitmapInfoHeader {
  uint32_t biSize; /* 40 */
  int32_t biWidth;
  int32_t biHeight; /* negative: top row first */
  uint16_t biPlanes; /* 1 */
  uint16_t biBitCount; /* 1, 4, 8, 16, 24 or 32 */
  uint32_t biCompression; /* 0 plain rows */
  uint32_t biSizeImage; /* bytes in the bits block */
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed; /* colour table entries (4 bytes each); 0 = all */
  uint32_t biClrImportant;
} KvoBitmapInfoHeader;

typedef int (*KvoProgressProc)(int done, int total, long userData);
typedef int (*KvoIsSupportedProc)(const char *fileName, const void *firstBytes);
typedef int (*KvoGetPictureProc)(const char *data, long length, unsigned int flags, void **info, void **bits,
                                 KvoProgressProc progress, long userData);

#ifdef __cplusplus
}
#endif
#endif
