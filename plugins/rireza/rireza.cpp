// rireza: image-import plug-in reading JPEG/JFIF (libjpeg-turbo) and PNG
// (libpng) pictures into 24-bit bottom-up bitmaps.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/image_plugin_api.h"

namespace {

// Pictures above this many pixels are refused (64 MB of pixels).
constexpr size_t kMaxPixels = size_t{1} << 24;

bool IsJpeg(const unsigned char *p) { return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }
bool IsPng(const unsigned char *p) { return std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0; }

// Rows of RGB bytes, top first, turned into the two malloc'd blocks.
int Deliver(unsigned width, unsigned height, const std::vector<unsigned char> &rgb, void **info, void **bits) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const size_t size = stride * height;
  auto *header = static_cast<KvoBitmapInfoHeader *>(std::calloc(1, sizeof(KvoBitmapInfoHeader)));
  auto *out = static_cast<unsigned char *>(std::calloc(1, size));
  if (!header || !out) {
    std::free(header);
    std::free(out);
    return 4;
  }
  header->biSize = sizeof(KvoBitmapInfoHeader);
  header->biWidth = static_cast<int32_t>(width);
  header->biHeight = static_cast<int32_t>(height);
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biSizeImage = static_cast<uint32_t>(size);
  for (unsigned y = 0; y < height; ++y) {
    const unsigned char *from = rgb.data() + static_cast<size_t>(y) * width * 3;
    unsigned char *to = out + (height - 1 - y) * stride;
    for (unsigned x = 0; x < width; ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  *info = header;
  *bits = out;
  return 0;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

int ReadJpeg(const unsigned char *data, unsigned long length, void **info, void **bits) {
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegQuiet;
  std::vector<unsigned char> rgb;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 2;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, length);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const unsigned width = cinfo.output_width, height = cinfo.output_height;
  if (static_cast<size_t>(width) * height > kMaxPixels || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return 2;
  }
  rgb.resize(static_cast<size_t>(width) * height * 3);
  while (cinfo.output_scanline < height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Deliver(width, height, rgb, info, bits);
}

struct PngSource {
  const unsigned char *data;
  size_t length, pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
  if (src->length - src->pos < count) png_error(png, "short");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

// libpng prints its complaints on standard error by default; a player sees
// them only when KVO_DEBUG asks for library messages.
bool LibraryMessagesWanted() {
  const char *debug = std::getenv("KVO_DEBUG");
  return debug && debug[0] && std::strcmp(debug, "0") != 0;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  if (LibraryMessagesWanted()) std::fprintf(stderr, "libpng error: %s\n", message);
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp message) {
  if (LibraryMessagesWanted()) std::fprintf(stderr, "libpng warning: %s\n", message);
}

int ReadPng(const unsigned char *data, size_t length, void **info, void **bits) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) return 4;
  png_infop pinfo = png_create_info_struct(png);
  if (!pinfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 4;
  }
  PngSource src{data, length, 0};
  std::vector<unsigned char> rgb;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return 2;
  }
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, pinfo);
  const png_uint_32 width = png_get_image_width(png, pinfo), height = png_get_image_height(png, pinfo);
  if (static_cast<size_t>(width) * height > kMaxPixels) png_error(png, "large");
  // Everything becomes 8-bit RGB; transparent parts are laid on black, the
  // colour key of every picture.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 black{};
  png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  png_read_update_info(png, pinfo);
  if (png_get_rowbytes(png, pinfo) != static_cast<size_t>(width) * 3) png_error(png, "format");
  rgb.resize(static_cast<size_t>(width) * height * 3);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &pinfo, nullptr);
  return Deliver(width, height, rgb, info, bits);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int IsSupported(const char *fileName, const void *firstBytes) {
  (void)fileName;
  if (!firstBytes) return 0;
  const auto *p = static_cast<const unsigned char *>(firstBytes);
  return IsJpeg(p) || IsPng(p);
}

__attribute__((visibility("default"))) int GetPicture(const char *data, long length, unsigned int flags,
                                                      void **info, void **bits, KvoProgressProc progress,
                                                      long userData) {
  (void)progress;
  (void)userData;
  if (!(flags & 1) || !data || length < 8 || !info || !bits) return 2;
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  if (IsJpeg(p)) return ReadJpeg(p, static_cast<unsigned long>(length), info, bits);
  if (IsPng(p)) return ReadPng(p, static_cast<size_t>(length), info, bits);
  return 2;
}
}
