// Helpers shared by the graphics tests.
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "platform/headless/present_headless.h"
#include "settings/option_block.h"

// Per process: ctest runs the cases of one suite as parallel processes.
std::string ScratchFolder(const std::string &name) {
  const std::string path =
      std::string(KVO_BINARY_DIR) + "/test-scratch/gfx/" + name + "-" + std::to_string(getpid()) + "/";
  static std::vector<std::string> made;
  if (made.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const std::string &p : made) std::filesystem::remove_all(p, ignored);
    });
  }
  made.push_back(path);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

bool RunTool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void OpenTestDisplay(bool effects) {
  CloseTestDisplay();
  HeadlessResetPresent();
  hwEffects = effects;
  options.hwEffect = effects;
  OpenDisplay();
}

void CloseTestDisplay() {
  DestroyAllImages();
  ReleaseSkin();
  CloseDisplay();
  backgroundId = loadedBackgroundId = 0;
  backgroundFailed = false;
  device3DFactory = Device3DFactory();
}

Surface *PositionSurface(int32_t width, int32_t height) {
  Surface *s = Surface::Create(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = static_cast<uint32_t>(x / 4 + 1), g = static_cast<uint32_t>(y / 2 + 1);
      const uint32_t b = static_cast<uint32_t>(x % 4 * 64 + y % 2 * 16 + 1);
      s->Row(y)[x] = r << 16 | g << 8 | b;
    }
  s->SetColorKey(0, 0);
  return s;
}

bool DecodePosition(uint32_t pixel, int32_t *x, int32_t *y) {
  const int32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  if (r == 0 || g == 0 || b == 0) return false;
  *x = (r - 1) * 4 + (b - 1) / 64;
  *y = (g - 1) * 2 + ((b - 1) % 64) / 16;
  return true;
}

void WritePpm(const std::string &path, const Surface &surface) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << surface.Width() << " " << surface.Height() << "\n255\n";
  for (int32_t y = 0; y < surface.Height(); ++y)
    for (int32_t x = 0; x < surface.Width(); ++x) {
      const uint32_t p = surface.Pixel(x, y);
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
}
