// The key-sound pool decodes every file as DecodeKeySound does on its own,
// hands each result back once, cuts every decode of a batch at the budget the
// batch started with whatever the game thread charges meanwhile, and can be
// dropped while it still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/key_sound_pool.h"
#include "audio_fixtures.h"
#include "platform/load_budget.h"

namespace {

bool SameSound(const SoundBuffer *a, const SoundBuffer *b) {
  if (!a || !b) return a == b;
  return a->rate == b->rate && a->channels == b->channels && a->format == b->format && a->data == b->data;
}

// WAVE, OGG and a missing .WAV that falls back to its OGG; a file that is
// not a sound; a name with nothing behind it.
std::vector<std::string> Files() {
  std::vector<std::string> files;
  for (int k = 0; k < 6; ++k) {
    std::vector<int16_t> samples(300 + 70 * k * (1 + k % 2));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * (k + 3) * 97) % 20000);
    const std::string wav = FixtureDir() + "pool_" + std::to_string(k) + ".wav";
    WriteWave16(wav, 1 + k % 2, 22050 * (1 + k % 2), samples);
    files.push_back(wav);
  }
  const std::string ogg = MakeFixture("pool_tone.ogg", "sox -n -r 44100 -c 2 -b 16 -t wav - synth 0.2 sine 440 | "
                                                       "oggenc -Q -q 4 -o OUT -");
  files.push_back(ogg);
  MakeFixture("pool_fallback.ogg", "cp '" + ogg + "' OUT");
  files.push_back(FixtureDir() + "pool_fallback.wav");  // missing: its .ogg is found
  WriteBytes(FixtureDir() + "pool_text.wav", "not a sound at all");
  files.push_back(FixtureDir() + "pool_text.wav");
  files.push_back(FixtureDir() + "pool_nothing.ogg");
  return files;
}

TEST(KeySoundPool, DecodesEveryFileAsDecodingItAloneDoes) {
  SetWaveOnlyLoading(false);
  const std::vector<std::string> files = Files();
  std::vector<std::shared_ptr<const SoundBuffer>> alone;
  for (const std::string &f : files) alone.push_back(DecodeKeySound(f));
  ASSERT_TRUE(alone[6] && alone[7]) << "the OGG and the fallback decode";
  ASSERT_FALSE(alone[8] || alone[9]);
  for (int workers : {1, 3, 8}) {
    // Every file four times over, so workers take them in every order.
    std::vector<std::string> paths;
    for (int round = 0; round < 4; ++round) paths.insert(paths.end(), files.begin(), files.end());
    KeySoundPool pool(paths, workers, LoadBudgetLeft());
    // Taken back to front: the last ones are waited for first.
    for (size_t k = paths.size(); k-- > 0;) {
      while (!pool.Wait(k, 1000)) {
      }
      ASSERT_TRUE(pool.Done(k));
      const std::shared_ptr<const SoundBuffer> sound = pool.Take(k);
      EXPECT_TRUE(SameSound(sound.get(), alone[k % files.size()].get())) << paths[k] << ", " << workers << " workers";
      EXPECT_EQ(pool.Take(k), nullptr) << "a result is handed back once";
    }
    EXPECT_EQ(pool.DoneCount(), paths.size());
  }
}

TEST(KeySoundPool, EveryDecodeStopsAtTheBudgetTheBatchStartedWith) {
  SetWaveOnlyLoading(false);
  std::vector<std::string> paths;
  for (int k = 0; k < 24; ++k) {
    const std::string wav = FixtureDir() + "pool_big_" + std::to_string(k) + ".wav";
    WriteWave16(wav, 2, 44100, std::vector<int16_t>(2 * 5000, static_cast<int16_t>(100 + k)));
    paths.push_back(wav);
  }
  SetLoadBudget(1 << 20);
  ResetLoadBudget();
  {
    // 1,001 bytes of stereo 16-bit: whole frames past what is left, 1,004.
    KeySoundPool pool(paths, 4, 1001);
    for (size_t k = 0; k < paths.size(); ++k) {
      ASSERT_TRUE(ChargeLoadBudget(10000));  // the game thread charges meanwhile
      while (!pool.Wait(k, 1000)) {
      }
      const std::shared_ptr<const SoundBuffer> sound = pool.Take(k);
      ASSERT_NE(sound, nullptr);
      EXPECT_EQ(sound->data.size(), 1004u) << k;
    }
  }
  EXPECT_EQ(LoadBudgetLeft(), (1 << 20) - 240000) << "the game thread's own figure is untouched";
  SetLoadBudget(0);
  ResetLoadBudget();
}

TEST(KeySoundPool, DroppedWhileDecoding) {
  SetWaveOnlyLoading(false);
  const std::vector<std::string> files = Files();
  std::vector<std::string> paths;
  for (int round = 0; round < 40; ++round) paths.insert(paths.end(), files.begin(), files.end());
  for (int workers : {1, 8}) {
    KeySoundPool pool(paths, workers, LoadBudgetLeft());
    pool.Wait(0, 1000);
    EXPECT_TRUE(pool.Done(0));
  }  // the rest is dropped; the threads end
}

TEST(KeySoundPool, AsManyWorkersAsCoresAndAtMostEight) {
  EXPECT_EQ(KeySoundPool::WorkerCount(1), 1);
  EXPECT_GE(KeySoundPool::WorkerCount(1000), 1);
  EXPECT_LE(KeySoundPool::WorkerCount(1000), 8);
  EXPECT_EQ(KeySoundPool::WorkerCount(1000),
            static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
}

}  // namespace
