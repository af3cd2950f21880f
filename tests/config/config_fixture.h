// The configuration screens on the headless backend: a program folder of its
// own holding the default skin and a kvo.ini, the display and input open,
// keys pressed one frame and released the next, PNG screenshots.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_local.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/headless/present_headless.h"
#include "platform/program.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace configtest {

// Default keyboard bindings of the cursor actions.
constexpr int kLeft = 203, kRight = 205, kUp = 200, kDown = 208, kEnter = 28, kEscape = 1;

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(KVO_BINARY_DIR) / "tests-config-tmp" /
             (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(KVO_GAME_DIR, ec)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".bmp" || ext == ".rsk"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename(), ec);
    }
    programFolder = folder.string() + "/";
    settingsPath = programFolder + "kvo.ini";
    scoreFolder = programFolder + "SCORE_FILES/";
    ReadSettings(settingsPath);  // no file: the defaults
    WriteSettings();
    ResetConfigScreen();
    HeadlessResetPresent();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(100000);
    hwEffects = false;
    options.hwEffect = 0;
    OpenDisplay();
    LoadSkin();
    backgroundId = 3;
    appActive = true;
    HeadlessResetInput();
    ResetInputState();
  }
  void TearDown() override {
    ResetInputState();
    HeadlessResetInput();
    DestroyAllImages();
    ReleaseSkin();
    CloseDisplay();
    backgroundId = loadedBackgroundId = 0;
    programFolder.clear();
    settingsPath.clear();
    scoreFolder.clear();
    std::filesystem::remove_all(folder);
  }
  // Opens the input devices; joysticks and MIDI devices are set before.
  void OpenDevices() { ASSERT_TRUE(OpenInput()); }

  // One frame of the screen, advancing the clock by `ms`.
  ConfigResult Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
    const ConfigResult r = ConfigTick();
    ConfigDraw();
    return r;
  }
  // The key down for one frame, then up for one frame (none once the screen
  // was left: the title would run next).
  ConfigResult Press(int code) {
    HeadlessKeyDown(code);
    const ConfigResult r = Frame();
    HeadlessKeyUp(code);
    return r == ConfigResult::Leave ? r : Frame();
  }
  // The configuration screen entered and running on its first page.
  void Enter() {
    OpenDevices();
    Frame();
    ASSERT_EQ(configState.phase, kConfigRunning);
  }
  // From the first item of page 0 to `item` of `page`.
  void GoTo(int page, int item) {
    for (int i = 0; i < page; ++i) Press(kRight);
    for (int i = 0; i < item; ++i) Press(kDown);
    ASSERT_EQ(configState.page, page);
    ASSERT_EQ(configState.cursor[page], item);
  }
  std::string Settings() const {
    std::string text;
    ReadWholeFile(settingsPath, text);
    return text;
  }
  // The back buffer as build/screen_shots/config_<name>.png.
  static std::string Screenshot(const std::string &name) {
    const auto dir = std::filesystem::path(KVO_BINARY_DIR) / "screen_shots";
    std::filesystem::create_directories(dir);
    const std::string ppm = (dir / ("config_" + name + ".ppm")).string();
    const std::string png = (dir / ("config_" + name + ".png")).string();
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << backBuffer->Width() << " " << backBuffer->Height() << "\n255\n";
      for (int32_t y = 0; y < backBuffer->Height(); ++y)
        for (int32_t x = 0; x < backBuffer->Width(); ++x) {
          const uint32_t p = backBuffer->Pixel(x, y);
          const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
          out.write(rgb, 3);
        }
    }
    if (std::system(("convert '" + ppm + "' '" + png + "' 2>/dev/null && rm -f '" + ppm + "'").c_str()) != 0)
      return ppm;
    return png;
  }
  std::filesystem::path folder;
};

// The lines of `after` that are not in `before`, and the other way round.
inline std::string LineChanges(const std::string &before, const std::string &after) {
  auto lines = [](const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  // The lines only one side holds, in order (a key written for the first
  // time adds a line without moving the others' meaning).
  const auto a = lines(before), b = lines(after);
  auto only = [](const std::vector<std::string> &from, std::vector<std::string> other) {
    std::vector<std::string> out;
    for (const std::string &line : from) {
      auto it = std::find(other.begin(), other.end(), line);
      if (it == other.end()) out.push_back(line);
      else other.erase(it);
    }
    return out;
  };
  const auto removed = only(a, b), added = only(b, a);
  std::string changes;
  for (size_t i = 0; i < std::max(removed.size(), added.size()); ++i) {
    if (i < removed.size()) changes += "-" + removed[i] + (i < added.size() ? " " : "");
    if (i < added.size()) changes += "+" + added[i];
    changes += ";";
  }
  return changes;
}

}  // namespace configtest
