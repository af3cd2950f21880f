// Fixture helpers shared by the play-screen tests.
#include "screen_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "platform/headless/present_headless.h"
#include "settings/option_block.h"

namespace fs = std::filesystem;

namespace {

// Folders this process made, removed when it ends.
struct Scratch {
  std::vector<fs::path> dirs;
  ~Scratch() {
    std::error_code ignored;
    for (const fs::path &d : dirs) fs::remove_all(d, ignored);
  }
};
Scratch scratch;

}  // namespace

std::string ScreenScratch(const std::string &name) {
  // One folder per process: the test runner may start every test at once.
  const fs::path dir = fs::path(KVO_BINARY_DIR) / "screen_scratch" / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  scratch.dirs.push_back(dir);
  return dir.string() + "/";
}

bool RunTool(const std::string &command) { return std::system(command.c_str()) == 0; }

void OpenScreen(bool effects) {
  CloseScreen();
  HeadlessResetPresent();
  hwEffects = effects;
  options.hwEffect = effects;
  programFolder = std::string(KVO_GAME_DIR) + "/";
  options.skin.fill('\0');
  OpenDisplay();
  LoadSkin();
}

void CloseScreen() {
  DestroyAllImages();
  ReleaseSkin();
  CloseDisplay();
  backgroundId = loadedBackgroundId = 0;
  backgroundFailed = false;
  programFolder.clear();
}

std::string SaveScreenshot(const std::string &name) {
  const fs::path dir = fs::path(KVO_BINARY_DIR) / "screen_shots";
  fs::create_directories(dir);
  const std::string ppm = (dir / (name + ".ppm")).string(), png = (dir / (name + ".png")).string();
  if (!backBuffer) return {};
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << backBuffer->Width() << " " << backBuffer->Height() << "\n255\n";
    for (int32_t y = 0; y < backBuffer->Height(); ++y) {
      for (int32_t x = 0; x < backBuffer->Width(); ++x) {
        const uint32_t p = backBuffer->Pixel(x, y);
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
      }
    }
  }
  RunTool("convert '" + ppm + "' '" + png + "' && rm -f '" + ppm + "'");
  return png;
}

std::unique_ptr<Chart> EmptyChart(const std::string &folder) {
  auto chart = std::make_unique<Chart>();
  std::snprintf(chart->header.folder.data(), chart->header.folder.size(), "%s", folder.c_str());
  return chart;
}
