// A decode that runs out of memory fails its own sound, alone or on the key-
// sound workers, and never the program; a small sound beside it still loads.
// The address-space limit needs a build without sanitizers (they reserve the
// address space up front and end the program on a failed allocation), so
// scripts/test also runs these tests in a small plain build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../play/limited_child.h"
#include "audio/audio.h"
#include "audio/key_sound_pool.h"
#include "audio_fixtures.h"
#include "platform/load_budget.h"

#if defined(__SANITIZE_THREAD__)
#define KVO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVO_TEST_TSAN 1
#endif
#endif

namespace {

class MemoryLimit : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(KVO_TEST_ASAN) || defined(KVO_TEST_TSAN)
    GTEST_SKIP() << "a sanitizer build takes no address-space limit";
#endif
    SetWaveOnlyLoading(false);
    // Twenty minutes of 192 kHz stereo silence: a few hundred KB on disk,
    // about 230 MB once decoded at 48 kHz.
    flac = MakeFixture("long_192k.flac",
                       "ffmpeg -v error -nostdin -f lavfi -i anullsrc=r=192000:cl=stereo -t 1200 -c:a flac "
                       "-frame_size 65535 -compression_level 0 -y OUT 2>/dev/null");
    if (!RunTool("test -s '" + flac + "'")) GTEST_SKIP() << "no ffmpeg to encode the FLAC file";
    small = FixtureDir() + "limit_small.wav";
    WriteWave16(small, 1, 44100, std::vector<int16_t>(4410, 1000));
    ASSERT_EQ(OpenSoundDevice(48000, 16, 2), 1);
  }
  void TearDown() override { CloseSoundDevice(); }
  std::string flac, small;
};

TEST_F(MemoryLimit, TheLongSoundDecodesWithRoomToSpare) {
  // Without this the failures below could be the fixture's own.
  EXPECT_CHILD_OK(playtest::RunLimited(90, size_t{1} << 30, [&] { return DecodeKeySound(flac) ? 0 : 1; }));
}

TEST_F(MemoryLimit, AFailedDecodeFailsItsSoundOnly) {
  EXPECT_CHILD_OK(playtest::RunLimited(90, size_t{96} << 20, [&] {
    {
      KeySoundPool pool(std::vector<std::string>(3, flac), 2, LoadBudgetLeft());
      for (size_t k = 0; k < 3; ++k) {
        while (!pool.Wait(k, 1000)) {
        }
        if (pool.Take(k)) return 10 + static_cast<int>(k);
      }
    }
    for (int slot = 1; slot <= 3; ++slot)
      if (LoadSound(slot, flac) != 0 || soundSlots[slot].status != kSlotFailed) return 20 + slot;
    return LoadSound(9, small) == 1 && soundSlots[9].status == kSlotLoaded ? 0 : 2;
  }));
}

}  // namespace
