// kvoSound.ini names all thirteen system sounds, each a decodable WAVE file;
// the looped music has no click at its seam and the other sounds start and
// end in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "asset_files.h"

namespace {

// The macro must be a string literal, as it is joined to the "/" at compile time.
const std::string kGame = KVO_GAME_DIR "/";
const char *const kKeys[] = {"TITLE_BGM",   "TITLE_MOVE",  "TITLE_ENTER",      "SELECT_BGM",      "SELECT_MOVE",
                             "SELECT_MODE", "SELECT_ENTER", "SELECT_JUKE",     "RESULT_CLEAR_BGM", "RESULT_FAIL_BGM",
                             "RESULT_KEY",  "RESULT_SCORE", "RESULT_ENTER"};

// Reads the profile afresh on each call. A file that cannot be read is recorded as a failure
// without ending the test, so callers check the frame count before indexing samples.
assets_test::WavInfo Load(const std::string &key) {
  auto ini = assets_test::ReadProfile(kGame + "kvoSound.ini");
  assets_test::WavInfo info;
  EXPECT_EQ(assets_test::ReadWav(kGame + ini["WAVE"][key], info), "") << key;
  return info;
}

// Largest jump between neighbouring frames of one channel.
int LargestStep(const assets_test::WavInfo &w, int channel) {
  // Samples are interleaved, so a channel's neighbours lie w.channels apart. With fewer than two
  // frames the result stays 0.
  int step = 0;
  for (size_t f = 1; f < w.frames; f++)
    step = std::max(step, std::abs(w.samples[f * w.channels + channel] - w.samples[(f - 1) * w.channels + channel]));
  return step;
}

TEST(SystemSounds, EveryKeyNamesAWaveFile) {
  auto ini = assets_test::ReadProfile(kGame + "kvoSound.ini");
  for (const char *key : kKeys) {
    ASSERT_TRUE(ini["WAVE"].count(key)) << key;
    const auto w = Load(key);
    EXPECT_EQ(w.rate, 44100) << key;
    EXPECT_EQ(w.bits, 16) << key;
  }
}

TEST(SystemSounds, LoopedMusicHasNoSeam) {
  for (const char *key : {"TITLE_BGM", "SELECT_BGM"}) {
    const auto w = Load(key);
    // More than 176,400 frames, four seconds at 44,100 Hz. Stopping here also keeps the index of
    // the last frame below valid.
    ASSERT_GT(w.frames, 44100u * 4) << key << " is shorter than a few bars";
    for (int ch = 0; ch < w.channels; ch++) {
      const int seam = std::abs(w.samples[size_t(ch)] - w.samples[(w.frames - 1) * w.channels + size_t(ch)]);
      // Looping plays the first frame right after the last, so that jump may be no larger than one
      // the music already makes itself.
      EXPECT_LE(seam, LargestStep(w, ch)) << key << " clicks where it loops";
      // A fixed ceiling as well, because music with large steps of its own would let a large seam
      // through.
      EXPECT_LT(seam, 4000) << key;
    }
  }
}

TEST(SystemSounds, OtherSoundsStartAndEndQuietly) {
  for (const char *key : kKeys) {
    const std::string k = key;
    if (k == "TITLE_BGM" || k == "SELECT_BGM") continue;
    const auto w = Load(key);
    // With no frames, w.frames - 1 below would wrap round to a huge index.
    ASSERT_GT(w.frames, 0u);
    for (int ch = 0; ch < w.channels; ch++) {
      EXPECT_LT(std::abs(w.samples[size_t(ch)]), 2000) << key;
      EXPECT_LT(std::abs(w.samples[(w.frames - 1) * w.channels + size_t(ch)]), 300) << key << " ends on a click";
    }
    const bool jingle = k == "RESULT_CLEAR_BGM" || k == "RESULT_FAIL_BGM";
    if (!jingle) {
      // Half a second is 22,050 frames; the two result jingles are exempt.
      EXPECT_LT(w.frames, 44100u / 2) << key << " is long for an interface sound";
    }
  }
}

}  // namespace
