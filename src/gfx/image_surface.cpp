// Image surfaces: pictures loaded into plain off-screen surfaces.
#include <algorithm>
#include <new>

#include "gfx/gfx.h"
#include "gfx/gfx_local.h"
#include "platform/files.h"
#include "platform/image_plugin.h"
#include "platform/program.h"
#include "platform/resources.h"

Surface *FontSurface = nullptr;
Surface *PlaySurface = nullptr;
Surface *SelectSurface = nullptr;
Surface *BackgroundSurface = nullptr;

std::string ProgramFolderOrCurrent() { return programFolder.empty() ? std::string("./") : programFolder; }

std::string ExistingPath(std::string_view path) {
  if (path.empty()) return {};
  if (FileExists(path)) return std::string(path);
  return ResolvePath("", path);
}

BitmapPtr LoadImageBitmap(std::string_view path) {
  BitmapPtr bitmap = LoadBitmapResource(path);
  std::string file;
  if (!bitmap && !(file = ExistingPath(path)).empty()) {
    bitmap = LoadBmpFile(file, kMaxChartPicturePixels);
    std::string plugin;
    if (!bitmap && FindImagePlugin(ProgramFolderOrCurrent(), file, &plugin))
      bitmap = LoadImageWithPlugin(plugin, file);
  }
  // Nothing on the 640 x 480 screen needs a picture past the cap.
  if (!bitmap || static_cast<int64_t>(bitmap->width) * bitmap->height > kMaxChartPicturePixels) return nullptr;
  return bitmap;
}

Surface *ImageSurfaceOf(const Bitmap *bitmap, int32_t minWidth, int32_t minHeight) {
  if (!bitmap) return nullptr;
  const int32_t width = std::max(minWidth, bitmap->width);
  const int32_t height = std::max(minHeight, bitmap->height);
  Surface *surface = Surface::Create(width, height);
  if (!surface) return nullptr;
  FillSurface(surface, 0);
  CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
  return surface;
}

Surface *LoadImageSurface(std::string_view path, int32_t minWidth, int32_t minHeight) {
  // Memory that runs out while decoding fails this picture, not the program.
  try {
    const BitmapPtr bitmap = LoadImageBitmap(path);
    return ImageSurfaceOf(bitmap.get(), minWidth, minHeight);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

HRESULT CopyBitmapToSurface(Surface *surface, const Bitmap *bitmap, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  if (!surface || !bitmap) return E_FAIL;
  surface->Restore();
  if (width == 0) width = bitmap->width;
  if (height == 0) height = bitmap->height;
  // Bitmap pixel (x + i, y + j) goes to surface pixel (i, j), cut to both.
  const int32_t i0 = std::max(0, -x), j0 = std::max(0, -y);
  const int32_t i1 = std::min({width, bitmap->width - x, surface->Width()});
  const int32_t j1 = std::min({height, bitmap->height - y, surface->Height()});
  SurfaceLock lock;
  const HRESULT hr = surface->Lock(&lock);
  if (Failed(hr)) return hr;
  for (int32_t j = j0; j < j1; ++j) {
    uint32_t *to = lock.pixels + static_cast<size_t>(j) * lock.pitch;
    for (int32_t i = i0; i < i1; ++i) to[i] = bitmap->Pixel(x + i, y + j);
  }
  surface->Unlock();
  return DD_OK;
}

bool FindImagePlugin(std::string_view folder, std::string_view imagePath, std::string *pluginPath) {
  return FindImagePluginIn(folder, imagePath, pluginPath);
}

BitmapPtr LoadImageWithPlugin(std::string_view pluginPath, std::string_view imagePath) {
  return LoadImageWithPluginAt(pluginPath, imagePath);
}
