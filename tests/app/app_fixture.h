// A fresh game folder in a temporary directory and a clean shell for each
// test: headless window and clock, nothing started.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_state.h"
#include "platform/headless/headless.h"
#include "platform/headless/window_headless.h"

// Gives each test its own game folder and a reset shell whose manual clock starts at 100000 ms.
// SetUp builds the folder and copies the skin and sound files in; the helpers then write and read
// files by paths relative to it, and TearDown resets the shell and deletes the folder. A derived
// fixture that overrides these has to call SetUp here first and TearDown here last.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApplication();
    HeadlessResetWindow();
    HeadlessSetClock(100000);
    startTime = 100000;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(KVO_BINARY_DIR) / "tests-app-tmp" /
             (std::string(info->test_suite_name()) + "." + info->name());
    // Clears what a run that stopped before TearDown left behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    startDir = std::filesystem::current_path();
    // The skin pictures and sounds the build puts in the game folder.
    std::error_code ec;
    // With `ec`, a missing game directory gives an empty loop instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(KVO_GAME_DIR, ec)) {
      std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() &&
          (ext == ".bmp" || ext == ".rsk" || entry.path().filename() == "kvoSound.ini"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename(), ec);
    }
  }
  void TearDown() override {
    ResetApplication();
    HeadlessResetWindow();
    // Comes before the removal, because some systems refuse to delete the current directory.
    std::filesystem::current_path(startDir);
    std::filesystem::remove_all(folder);
  }

  std::string Program(const std::string &name = "kvo") const { return (folder / name).string(); }
  void Write(const std::string &relative, const std::string &text) const {
    auto path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, so Read returns the same bytes.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string &relative) const {
    std::ifstream in(folder / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A file that cannot be opened also reads as empty; Exists tells the two apart.
    return s.str();
  }
  bool Exists(const std::string &relative) const { return std::filesystem::exists(folder / relative); }
  // A jukebox folder with one song folder holding a small chart.
  void AddSong(const std::string &jukebox = "songs", const std::string &song = "one") const {
    Write(jukebox + "/" + song + "/chart.bme",
          "#PLAYER 1\n#GENRE test\n#TITLE one\n#ARTIST me\n#BPM 120\n#PLAYLEVEL 3\n#00111:01010101\n");
  }

  std::filesystem::path folder, startDir;
};
