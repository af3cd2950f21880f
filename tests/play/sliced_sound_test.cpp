// A bmson sound channel is one file sliced at its notes: played note after
// note at their times, the mix is the file itself sample for sample; a
// continued note starts where the file has got to, a restarting note cuts
// the sound and starts it over, and a slice past the file's end is silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "platform/headless/audio_headless.h"
#include "platform/random.h"
#include "play/play.h"

namespace {

constexpr int kRate = 44100;

void Put(std::string &out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A mono 16-bit wave file of `samples`.
void WriteWave(const std::string &path, const std::vector<int16_t> &samples) {
  std::string b = "RIFF";
  Put(b, static_cast<uint32_t>(36 + samples.size() * 2), 4);
  b += "WAVEfmt ";
  Put(b, 16, 4), Put(b, 1, 2), Put(b, 1, 2), Put(b, kRate, 4), Put(b, kRate * 2, 4), Put(b, 2, 2), Put(b, 16, 2);
  b += "data";
  Put(b, static_cast<uint32_t>(samples.size() * 2), 4);
  for (int16_t s : samples) Put(b, static_cast<uint16_t>(s), 2);
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// Two beats a second: every slice boundary is a whole number of frames.
constexpr const char *kChart = R"({"version": "1.0.0",
  "info": {"init_bpm": 120, "resolution": 240},
  "sound_channels": [{"name": "phrase.wav", "notes": [
    {"x": 1, "y": 0}, {"x": 2, "y": 240, "c": true}, {"x": 0, "y": 480, "c": true},
    {"x": 3, "y": 720}, {"x": 4, "y": 2400, "c": true}]}]})";

class SlicedSound : public ::testing::Test {
 protected:
  void SetUp() override {
    appState = 0;
    HeadlessSetNoSoundDevice(false);
    ASSERT_EQ(OpenSoundDevice(kRate, 16, 2), 1);
    // 1.5 s of a ramp whose every sample tells where in the file it is.
    for (int i = 0; i < kRate * 3 / 2; ++i) source.push_back(static_cast<int16_t>(i % 30000 + 1));
    path = ::testing::TempDir() + "kvo_sliced_phrase.wav";
    WriteWave(path, source);
    ASSERT_EQ(LoadSound(1, path), 1);
    SeedGameRandom(1);
    chart = LoadChartBytes("/nonexistent-kvo-test/sliced.bmson", kChart, true, ChartOptions{}, GameChartRandom());
    ASSERT_NE(chart, nullptr);
    for (const ChartEvent &e : chart->events)
      if ((e.kind >= 0 && e.kind < kLanes) || e.kind == kKindBackgroundSound) values.push_back(e.value);
    ASSERT_EQ(values.size(), 5u);
  }
  void TearDown() override {
    FreeChart(chart);
    CloseSoundDevice();
    std::remove(path.c_str());
  }
  // Left channel of the next `frames` frames.
  std::vector<int16_t> Pull(int frames) {
    const std::vector<int16_t> out = HeadlessPullSound(frames);
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
  }
  std::vector<int16_t> Range(int from, int count) const {
    return std::vector<int16_t>(source.begin() + from, source.begin() + from + count);
  }
  std::vector<int16_t> source;
  std::string path;
  Chart *chart = nullptr;
  std::vector<int16_t> values;
};

TEST_F(SlicedSound, NotesPlayedAtTheirTimesMixTheFileItself) {
  const int beat = kRate / 2;
  // Note 1 at 0 ms, its continuation at 500 ms, the background one at 1000 ms.
  TriggerChartSound(*chart, values[0], 1);
  EXPECT_EQ(Pull(beat), Range(0, beat));
  TriggerChartSound(*chart, values[1], 1);
  EXPECT_EQ(Pull(beat), Range(beat, beat));
  TriggerChartSound(*chart, values[2], 0);
  EXPECT_EQ(Pull(beat / 2), Range(2 * beat, beat / 2));
  // The restarting note at 1500 ms cuts the sound and starts the file over.
  TriggerChartSound(*chart, values[3], 1);
  EXPECT_EQ(Pull(beat), Range(0, beat));
}

TEST_F(SlicedSound, ASliceAfterTheFilesEndIsSilent) {
  // The last note continues 3500 ms after the restart: the file is 1.5 s.
  ASSERT_NEAR(KeySoundOf(*chart, values[4]).offsetMs, 3500.0, 1e-6);
  TriggerChartSound(*chart, values[0], 1);
  Pull(100);
  TriggerChartSound(*chart, values[4], 1);
  const std::vector<int16_t> after = Pull(1000);
  EXPECT_EQ(after, std::vector<int16_t>(1000, 0));
}

}  // namespace
