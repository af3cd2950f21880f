// The game's own loaders take the demo library: every chart parses with
// notes, long notes where it declares them and pictures on its BGA channels;
// every key sound and BMP picture it names, and every system sound, decodes
// through the game's decoders.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart.h"
#include "platform/bmp.h"
#include "platform/media_decode.h"
#include "platform/wave.h"

namespace {

const std::string kDemo = KVO_GAME_DIR "/demo/";

// Collects the paths in the order readdir gives them, so callers must not depend on it. Plain
// files beside the song folders drop out because opendir fails on them, and a missing library
// gives an empty list.
std::vector<std::string> Charts() {
  std::vector<std::string> out;
  DIR *top = opendir(kDemo.c_str());
  if (!top) return out;
  while (dirent *song = readdir(top)) {
    const std::string name = song->d_name;
    if (name == "." || name == "..") continue;
    if (DIR *d = opendir((kDemo + name).c_str())) {
      while (dirent *f = readdir(d)) {
        const std::string file = f->d_name;
        // Compares the last four characters with their case, so an upper-case extension is passed
        // over.
        const std::string ext = file.size() > 4 ? file.substr(file.size() - 4) : "";
        if (ext == ".bms" || ext == ".bme" || ext == ".bml") out.push_back(kDemo + name + "/" + file);
      }
      closedir(d);
    }
  }
  closedir(top);
  return out;
}

std::string Folder(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }
bool EndsWith(const std::string &s, const char *tail) {
  const std::string t = tail;
  // The length test comes first because the subtraction would wrap around for a string shorter
  // than the tail.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

TEST(DemoLoaders, EveryChartParsesWithNotes) {
  // Without this count a missing demo folder would leave the loop empty and the test would pass.
  const auto charts = Charts();
  ASSERT_GE(charts.size(), 6u);
  for (const auto &path : charts) {
    Chart *chart = LoadChart(path, true, ChartOptions{}, GameChartRandom());
    ASSERT_NE(chart, nullptr) << path;
    EXPECT_GT(chart->notes1P, 20) << path;
    EXPECT_GT(chart->lengthMs, 15000) << path;
    if (chart->header.twoSided) {
      EXPECT_GT(chart->notes2P, 20) << path;
    }
    // Either sign is enough to demand long notes: the header flag, or an lnEndObject other than
    // 55555. A chart with neither may have none.
    if (chart->header.hasLongNotes || chart->lnEndObject != 55555) {
      EXPECT_GT(chart->longNotes.size(), 0u) << path;
    }
    int pictures = 0;
    // Adds 1 for each event of the three kinds, so the check below asks for at least four of them
    // together.
    for (const auto &e : chart->events) pictures += e.kind == 514 || e.kind == 515 || e.kind == 516;
    EXPECT_GT(pictures, 3) << path;
    // LoadChart hands back a raw pointer that the test must free. The checks after the null test
    // are EXPECTs, so a failure there still gets here.
    FreeChart(chart);
  }
}

TEST(DemoLoaders, KeySoundsAndPicturesDecode) {
  for (const auto &path : Charts()) {
    Chart *chart = LoadChart(path, false, ChartOptions{}, GameChartRandom());
    ASSERT_NE(chart, nullptr) << path;
    const std::string dir = Folder(path);
    int sounds = 0;
    for (const auto &name : chart->wavFile) {
      // Slots without a file name are skipped and do not count towards the sounds.
      if (name.empty()) continue;
      sounds++;
      SoundBuffer buffer;
      // Waves take two steps, reading the bytes and then parsing them, while other types go to
      // DecodeMediaFile by path.
      if (EndsWith(name, ".wav")) {
        std::string bytes;
        ASSERT_TRUE(ReadSoundFile(dir + name, bytes)) << dir + name;
        EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), buffer), WaveResult::Ok)
            << dir + name;
      } else {
        EXPECT_TRUE(DecodeMediaFile(dir + name, buffer)) << dir + name;
      }
      // Catches a decoder that reports success but delivers next to nothing.
      EXPECT_GT(buffer.Frames(), 100u) << dir + name;
    }
    EXPECT_GT(sounds, 10) << path;
    for (const auto &name : chart->bmpFile) {
      // Other picture types, such as PNG, are left out because LoadBmpFile is the loader under
      // test.
      if (!EndsWith(name, ".bmp")) continue;
      const BitmapPtr bmp = LoadBmpFile(dir + name);
      ASSERT_NE(bmp, nullptr) << dir + name;
      EXPECT_EQ(bmp->width, 256) << dir + name;
    }
    // The stage picture goes to LoadBmpFile whatever its extension, so every demo chart has to
    // name a BMP, 640 pixels wide.
    const BitmapPtr stage = LoadBmpFile(dir + chart->header.stageFile.data());
    ASSERT_NE(stage, nullptr) << path;
    EXPECT_EQ(stage->width, 640);
    // Has to stay last, as the loops above refer to names held inside the chart.
    FreeChart(chart);
  }
}

}  // namespace

namespace {

TEST(DemoLoaders, SystemSoundsDecodeAsWaves) {
  const char *const files[] = {"title_bgm", "select_bgm", "clear", "fail", "title_move", "title_enter", "select_move",
                               "select_mode", "select_enter", "select_juke", "result_key", "result_score",
                               "result_enter"};
  for (const char *f : files) {
    const std::string path = std::string(KVO_GAME_DIR "/sound/") + f + ".wav";
    std::string bytes;
    ASSERT_TRUE(ReadSoundFile(path, bytes)) << path;
    SoundBuffer buffer;
    EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), buffer), WaveResult::Ok) << path;
    // ParseWave accepting a file is not enough; the system sounds must also be at 44100 Hz.
    EXPECT_EQ(buffer.rate, 44100) << path;
  }
}

}  // namespace
