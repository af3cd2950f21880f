// The mixer, heard through the headless output: a slot is one voice that
// plays from where it stands, stops and rewinds, loops, follows its volume,
// pan and frequency, sums with the others and saturates instead of wrapping,
// in every sample format; the output stage scales and shelves the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "audio/audio.h"
#include "audio_fixtures.h"
#include "platform/headless/audio_headless.h"
#include "platform/sound.h"

namespace {

// Fixture that opens a fresh 44100 Hz, 16-bit stereo output before each test and closes it
// afterwards. Tests that need another format close this device first.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWaveOnlyLoading(false);
    HeadlessSetNoSoundDevice(false);
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
  }
  void TearDown() override { CloseSoundDevice(); }

  // Writes and loads a mono 16-bit sound into `slot`.
  void Load(int slot, const std::vector<int16_t> &samples, int rate = 44100, int channels = 1) {
    // A slot asked for the file name it already holds can keep its decoded buffer, so the serial
    // number gives each load in a test a new name and forces a new decode.
    std::string path = FixtureDir() + "mix_" + std::to_string(slot) + "_" + std::to_string(serial++) + ".wav";
    WriteWave16(path, channels, rate, samples);
    ASSERT_EQ(LoadSound(slot, path), 1);
  }
  // Left channel of the next `frames` frames.
  std::vector<int> Left(int frames) {
    // Pulling runs the mixer forward, so consecutive calls hear consecutive stretches of the
    // sound. The samples come interleaved, left then right, which makes the step of 2 below right
    // for a stereo output only.
    std::vector<int16_t> out = HeadlessPullSound(frames);
    std::vector<int> l;
    for (size_t i = 0; i < out.size(); i += 2) l.push_back(out[i]);
    return l;
  }
  int serial = 0;
};

// Ramp counts up from 1 and so holds no zero sample. For a lone ramp the result is therefore the
// number of output frames during which it sounded.
int CountNonZero(const std::vector<int> &v) {
  int n = 0;
  for (int x : v) n += x != 0;
  return n;
}

TEST_F(MixerTest, PlayResumesWhereStopLeftAndRewindRestarts) {
  Load(7, Ramp(1000));
  ASSERT_EQ(PlaySound(7, 0), 1);
  std::vector<int16_t> first = HeadlessPullSound(100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(first[2 * i], i + 1) << i;  // starts in the very next buffer, at frame 0
    ASSERT_EQ(first[2 * i + 1], i + 1);   // a mono sound sounds on both sides
  }
  StopSound(7);
  EXPECT_EQ(CountNonZero(Left(50)), 0);
  EXPECT_FALSE(IsSoundPlaying(7));
  PlaySound(7, 0);
  // The 100 frames heard before the stop moved the position; the 50 silent ones did not. Frame 100
  // comes next, and its value is 101.
  EXPECT_EQ(Left(3), (std::vector<int>{101, 102, 103}));
  // What the play loop does for a key sound that is still sounding.
  StopSound(7);
  // Without the rewind the next play would go on at 104, because stopping alone keeps the
  // position.
  RewindSound(7);
  PlaySound(7, 0);
  EXPECT_EQ(Left(3), (std::vector<int>{1, 2, 3}));
}

TEST_F(MixerTest, ASoundThatRanOutStopsAndPlaysAgainFromTheStart) {
  Load(1, Ramp(100));
  PlaySound(1, 0);
  EXPECT_TRUE(IsSoundPlaying(1));
  // Pulls past the end on purpose: index 99 is the last frame of the ramp, and the 50 after it
  // must be silence.
  std::vector<int> l = Left(150);
  EXPECT_EQ(l[99], 100);
  EXPECT_EQ(CountNonZero(std::vector<int>(l.begin() + 100, l.end())), 0);
  EXPECT_FALSE(IsSoundPlaying(1));
  // No rewind is called here: running out puts the sound back at frame 0, unlike a stop in the
  // middle.
  PlaySound(1, 0);
  EXPECT_EQ(Left(1)[0], 1);
}

TEST_F(MixerTest, ALoopedSoundRepeatsUntilStopped) {
  Load(TITLE_BGM, Ramp(100));
  PlaySound(TITLE_BGM, 1);
  std::vector<int> l = Left(350);
  // Index 99 gives 100 and index 100 gives 1, so the loop neither drops nor repeats a frame at the
  // seam.
  for (int k = 0; k < 350; ++k) ASSERT_EQ(l[k], k % 100 + 1) << k;
  EXPECT_TRUE(IsSoundPlaying(TITLE_BGM));
  StopMusicSounds();
  EXPECT_EQ(CountNonZero(Left(100)), 0);
}

TEST_F(MixerTest, StopMusicSoundsStopsAndRewindsOnlyTheFourPiecesOfMusic) {
  // Relies on the four music ids being consecutive, from TITLE_BGM to RESULT_FAIL_BGM.
  for (int id = TITLE_BGM; id <= RESULT_FAIL_BGM; ++id) {
    Load(id, Ramp(5000));
    PlaySound(id, 1);
  }
  Load(TITLE_MOVE, std::vector<int16_t>(5000, 7));
  PlaySound(TITLE_MOVE, 1);
  Load(3, std::vector<int16_t>(5000, 11));
  PlaySound(3, 1);
  // The tenth frame of each of the four ramps is 10, so the sum is 40 + 7 + 11 = 58.
  EXPECT_EQ(Left(10)[9], 4 * 10 + 7 + 11);
  StopMusicSounds();
  // Only the two constant sounds are left, 7 + 11 = 18, which shows that they were not stopped
  // with the music.
  for (int v : Left(200)) ASSERT_EQ(v, 18);
  PlaySound(SELECT_BGM, 1);  // rewound: from frame 0
  // The constant 18 plus ramp values 1 and 2. A piece stopped but not rewound would give 29 here,
  // 18 plus its eleventh value.
  EXPECT_EQ(Left(2), (std::vector<int>{19, 20}));
}

TEST_F(MixerTest, VolumeIsAttenuationInHundredthsOfADecibel) {
  // The gain is 10^(volume / 2000): -600 is -6 dB, or 0.501. The ends are special: -10000 counts
  // as silence, and a positive volume is not a boost but plays at full gain.
  struct Case {
    int32_t volume;
    double gain;
  } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-6000, 0.001}, {-10000, 0.0}, {500, 1.0}};
  Load(2, std::vector<int16_t>(4000, 20000));
  for (const Case &c : cases) {
    StopSound(2);
    RewindSound(2);
    SetSoundVolume(2, c.volume);
    PlaySound(2, 0);
    std::vector<int> l = Left(16);
    EXPECT_NEAR(l[15], 20000 * c.gain, 1.0) << c.volume;
  }
}

TEST_F(MixerTest, PanAttenuatesTheOtherSide) {
  Load(2, std::vector<int16_t>(4000, 10000));
  // A positive pan turns down the left side and a negative one the right; the nearer side keeps
  // its full level. At 600 the left loses 6 dB, 10000 * 0.501 = 5012.
  struct Case {
    int32_t pan;
    int left, right;
  } cases[] = {{0, 10000, 10000}, {10000, 0, 10000}, {-10000, 10000, 0}, {600, 5012, 10000}};
  for (const Case &c : cases) {
    StopSound(2);
    RewindSound(2);
    SetSoundPan(2, c.pan);
    PlaySound(2, 0);
    std::vector<int16_t> out = HeadlessPullSound(4);
    // Indexes 6 and 7 are the left and right samples of the fourth frame.
    EXPECT_NEAR(out[6], c.left, 1) << c.pan;
    EXPECT_NEAR(out[7], c.right, 1) << c.pan;
  }
}

TEST_F(MixerTest, FrequencyRetunesAndChangesTheDuration) {
  Load(4, Ramp(1000));
  // At twice the output rate the position moves two frames per output frame, so output 10 reads
  // frame 20, whose value is 21.
  SetSoundFrequency(4, 88200);
  PlaySound(4, 0);
  std::vector<int> l = Left(2000);
  EXPECT_EQ(CountNonZero(l), 500);  // doubled: half as long
  EXPECT_EQ(l[10], 21);             // every other frame
  StopSound(4);
  RewindSound(4);
  // Now the position moves half a frame at a time: output 10 stands at 5.0 and output 11 at 5.5,
  // between the values 6 and 7. The tolerance there accepts either rounding of 6.5.
  SetSoundFrequency(4, 22050);
  PlaySound(4, 0);
  l = Left(2100);
  EXPECT_EQ(CountNonZero(l), 2000);  // halved: twice as long
  EXPECT_EQ(l[10], 6);               // frame 5 of the sound
  EXPECT_NEAR(l[11], 6.5, 0.51);     // and between frames, interpolated
}

TEST_F(MixerTest, ASoundPlaysAtItsOwnRateOnAnyOutputRate) {
  Load(5, Ramp(1000), 22050);
  EXPECT_EQ(soundSlots[5].sampleRate, 22050);
  PlaySound(5, 0);
  EXPECT_EQ(CountNonZero(Left(2100)), 2000);
  Load(6, Ramp(960), 48000);
  PlaySound(6, 0);
  // 960 frames at 48000 Hz last 20 ms, which is 882 frames at 44100 Hz. Slot 5 ran out during the
  // longer pull above, so it adds nothing to this count.
  EXPECT_NEAR(CountNonZero(Left(1000)), 882, 1);
}

TEST_F(MixerTest, VoicesSumAndSaturateWithoutWrapping) {
  Load(10, std::vector<int16_t>(500, 10000));
  Load(11, std::vector<int16_t>(500, 12000));
  Load(12, std::vector<int16_t>(500, 20000));
  Load(13, std::vector<int16_t>(500, -20000));
  Load(14, std::vector<int16_t>(500, -20000));
  PlaySound(10, 0);
  PlaySound(11, 0);
  EXPECT_EQ(Left(4)[3], 22000);
  PlaySound(12, 0);
  // The sum is 42000. Kept in 16 bits without saturation it would wrap to -23536.
  for (int v : Left(50)) ASSERT_EQ(v, 32767);
  StopSound(10);
  StopSound(11);
  StopSound(12);
  PlaySound(13, 0);
  PlaySound(14, 0);
  for (int v : Left(50)) ASSERT_EQ(v, -32768);
}

TEST_F(MixerTest, EverySampleFormatIsConvertedOnTheFly) {
  // Builds 100 identical frames from the raw bytes of one, so the expected output does not depend
  // on the position.
  auto make = [](SampleFormat f, std::vector<uint8_t> frame, int channels) {
    auto b = std::make_shared<SoundBuffer>();
    b->format = f;
    b->channels = channels;
    b->rate = 44100;
    for (int i = 0; i < 100; ++i) b->data.insert(b->data.end(), frame.begin(), frame.end());
    return b;
  };
  // Expected values are on the 16-bit scale. Unsigned 8-bit samples are centred on 128: 192 gives
  // (192 - 128) * 256 = 16384 and 255 gives 32512. Wider integers are little-endian and keep their
  // top 16 bits, and a float that is not a number must come out as silence.
  struct Case {
    const char *name;
    std::shared_ptr<SoundBuffer> buf;
    int left, right;
  } cases[] = {
      {"u8", make(SampleFormat::U8, {192}, 1), 16384, 16384},
      {"u8 stereo", make(SampleFormat::U8, {64, 255}, 2), -16384, 32512},
      {"s24", make(SampleFormat::S24, {0x00, 0x00, 0x20}, 1), 8192, 8192},
      {"s32 stereo", make(SampleFormat::S32, {0, 0, 0, 0xC0, 0, 0, 0, 0x40}, 2), -16384, 16384},
      {"f32", make(SampleFormat::F32, {0x00, 0x00, 0x80, 0x3e}, 1), 8192, 8192},  // 0.25
      {"f32 nan", make(SampleFormat::F32, {0x00, 0x00, 0xc0, 0x7f}, 1), 0, 0},
  };
  for (const Case &c : cases) {
    // Hands the buffer straight to the mixer, without a file or LoadSound, so only the conversion
    // is under test.
    MixerSetBuffer(20, c.buf);
    MixerPlay(20, false);
    std::vector<int16_t> out = HeadlessPullSound(4);
    EXPECT_EQ(out[6], c.left) << c.name;
    EXPECT_EQ(out[7], c.right) << c.name;
    MixerStop(20);
  }
}

TEST_F(MixerTest, AMonoOutputAveragesTheSides) {
  CloseSoundDevice();
  int rate, channels;
  SoundFormatForOption(1, rate, channels);
  ASSERT_EQ(OpenSoundDevice(rate, 16, channels), 1);
  EXPECT_EQ(HeadlessSoundChannels(), 1);
  std::vector<int16_t> stereo;
  for (int i = 0; i < 100; ++i) {
    stereo.push_back(10000);
    stereo.push_back(20000);
  }
  Load(1, stereo, 44100, 2);
  PlaySound(1, 0);
  std::vector<int16_t> out = HeadlessPullSound(10);
  // A mono output has one sample per frame, so ten frames are ten samples and index 9 is the last
  // frame.
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[9], 15000);
}

// Resampled 16-bit sounds, mono and stereo, looping or not, on stereo and
// mono outputs: the mix must match a plain one-frame-at-a-time reference
// (linear interpolation in doubles on the mixer's 32.32 positions) to within
// one step of the output.
TEST_F(MixerTest, ResampledSoundsMatchAPlainReference) {
  struct Voice {
    int rate, channels;
    bool loop;
    std::vector<int16_t> samples;
  };
  // The fixed seed makes the samples, and so a failure, the same on each run.
  uint32_t seed = 12345;
  auto noise = [&seed](int count) {
    std::vector<int16_t> v(static_cast<size_t>(count));
    for (int16_t &x : v) {
      seed = seed * 1664525u + 1013904223u;
      // The upper 16 bits are shifted to a signed range, and the remainder, which keeps its sign,
      // limits them to -5999..5999. Six voices can still add up to 35994, beyond 16 bits, so the
      // reference has to clamp as well.
      x = static_cast<int16_t>((static_cast<int32_t>(seed >> 16) - 32768) % 6000);
    }
    return v;
  };
  // Both voices that do not loop end inside the 5000 frames pulled, after about 2024 and 1378
  // output frames, so their endings are compared too. The looping ones wrap at least once.
  const Voice voices[] = {
      {22050, 2, true, noise(2 * 301)},  {48000, 2, false, noise(2 * 2203)}, {32000, 2, true, noise(2 * 97)},
      {44101, 2, true, noise(2 * 1500)}, {11025, 1, true, noise(203)},       {96000, 1, false, noise(3000)},
  };
  for (int outChannels : {2, 1}) {
    CloseSoundDevice();
    ASSERT_EQ(OpenSoundDevice(44100, 16, outChannels), 1);
    for (int v = 0; v < 6; ++v) {
      // The format is not set: the test depends on a new SoundBuffer defaulting to 16-bit samples.
      auto b = std::make_shared<SoundBuffer>();
      b->channels = voices[v].channels;
      b->rate = voices[v].rate;
      b->data.resize(voices[v].samples.size() * 2);
      std::memcpy(b->data.data(), voices[v].samples.data(), b->data.size());
      MixerSetBuffer(30 + v, b);
      MixerPlay(30 + v, voices[v].loop);
    }
    constexpr int kFrames = 5000;
    const std::vector<int16_t> out = HeadlessPullSound(kFrames);
    ASSERT_EQ(out.size(), static_cast<size_t>(kFrames * outChannels));
    std::vector<double> expected(out.size(), 0.0);
    for (const Voice &voice : voices) {
      const uint64_t n = voice.samples.size() / voice.channels;
      // The upper 32 bits count whole frames and the lower 32 the fraction. A rate of 22050 gives
      // 0x80000000, half a frame per output frame.
      const uint64_t step = (static_cast<uint64_t>(voice.rate) << 32) / 44100;
      uint64_t pos = 0;
      for (int k = 0; k < kFrames; ++k) {
        uint64_t i = pos >> 32;
        if (i >= n) {
          if (!voice.loop) break;
          // Taking the remainder keeps the fraction: with 97 frames, position 97.25 becomes 0.25.
          // Setting it to zero would shift the voice a little on each pass.
          pos %= n << 32;
          i = pos >> 32;
        }
        const double t = static_cast<double>(pos & 0xffffffffu) / 4294967296.0;
        // The last frame of a loop blends into frame 0, while a sound that plays once has no
        // successor and holds its last value.
        const uint64_t next = i + 1 < n ? i + 1 : (voice.loop ? 0 : i);
        double side[2];
        for (int c = 0; c < 2; ++c) {
          const int ch = voice.channels == 2 ? c : 0;
          const double a = voice.samples[i * voice.channels + ch], b = voice.samples[next * voice.channels + ch];
          side[c] = a + (b - a) * t;
        }
        if (outChannels == 2) {
          expected[2 * k] += side[0];
          expected[2 * k + 1] += side[1];
        } else {
          expected[k] += 0.5 * (side[0] + side[1]);
        }
        pos += step;
      }
    }
    for (size_t k = 0; k < out.size(); ++k) {
      // Clamped only after all voices are summed; clamping them one by one would give another
      // result when later voices pull the sum back into range.
      const int want = static_cast<int>(std::lround(std::clamp(expected[k], -32768.0, 32767.0)));
      ASSERT_LE(std::abs(out[k] - want), 1) << "sample " << k << ", " << outChannels << " output channels";
    }
    for (int v = 0; v < 6; ++v) MixerStop(30 + v);
  }
}

// Root mean square of the samples from index `from` on. It needs more than `from` samples, or the
// division is by zero.
double Rms(const std::vector<int16_t> &v, size_t from) {
  double s = 0;
  for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
  return std::sqrt(s / double(v.size() - from));
}

std::vector<int16_t> Sine(double hz, int frames, double amplitude) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 44100));
  return v;
}

TEST_F(MixerTest, OutputStageScalesAndShelvesTheMix) {
  ASSERT_EQ(OpenMixer(), 1);
  Load(1, Sine(100, 44100, 4000));
  Load(2, Sine(12000, 44100, 4000));
  // Plays a slot from its start for 0.2 s and leaves out the first 4410 samples, which are 2205
  // stereo frames or 50 ms, so that the onset stays out of the level. At 100 Hz the rest is 15
  // whole cycles. The slot is stopped again so that the next measurement hears one tone alone.
  auto measure = [&](int slot) {
    StopSound(slot);
    RewindSound(slot);
    PlaySound(slot, 0);
    std::vector<int16_t> out = HeadlessPullSound(8820);
    StopSound(slot);
    return Rms(out, 4410);
  };
  const double low = measure(1), high = measure(2);
  EXPECT_NEAR(low, 4000 / std::sqrt(2.0), 5);  // flat at the start
  EXPECT_NEAR(high, 4000 / std::sqrt(2.0), 5);

  SetMixerPercent(MIXER_BASS, 100);
  // 12 dB is a factor of 10^(12 / 20) = 3.98. The 100 Hz peak of 4000 then reaches about 15900,
  // which still fits without saturating.
  EXPECT_NEAR(measure(1) / low, 3.98, 0.4);  // +12 dB well below the shelf
  EXPECT_NEAR(measure(2) / high, 1.0, 0.05);
  // 50 percent is the flat setting. Bass goes back to it first, so that the treble cut is measured
  // by itself.
  SetMixerPercent(MIXER_BASS, 50);
  SetMixerPercent(MIXER_TREBLE, 0);
  EXPECT_NEAR(measure(2) / high, 0.25, 0.05);  // -12 dB well above it
  EXPECT_NEAR(measure(1) / low, 1.0, 0.05);
  SetMixerPercent(MIXER_TREBLE, 50);
  SetMixerPercent(MIXER_VOLUME, 50);
  // Volume is a linear factor here, not decibels: 50 percent is stored as 32767 of 65535, close to
  // one half.
  EXPECT_NEAR(measure(1) / low, 32767.0 / 65535.0, 0.01);
  SetMixerPercent(MIXER_VOLUME, 100);
  EXPECT_NEAR(measure(1), low, 0.5);
  CloseMixer();
}

TEST(SoundDevice, WithoutASoundDeviceTheMixerRunsSilentAndSaysWhy) {
  HeadlessSetNoSoundDevice(true);
  bool silent = false;
  // Opening still reports success without a device; only the `silent` flag and the note tell the
  // difference. Loading and playing go on working below.
  EXPECT_EQ(OpenSoundDevice(44100, 16, 2, &silent), 1);
  EXPECT_TRUE(silent);
  EXPECT_FALSE(soundOutputNote.empty());
  std::string path = FixtureDir() + "silent_dev.wav";
  WriteWave16(path, 1, 44100, Ramp(10));
  EXPECT_EQ(LoadSound(0, path), 1);
  EXPECT_EQ(PlaySound(0, 0), 1);
  CloseSoundDevice();
  HeadlessSetNoSoundDevice(false);
  // The flag is still true from the first opening, so this also checks that a successful one
  // clears it.
  EXPECT_EQ(OpenSoundDevice(44100, 16, 2, &silent), 1);
  EXPECT_FALSE(silent);
  CloseSoundDevice();
}

TEST(SoundDevice, TheSoundOptionChoosesTheOutputFormat) {
  // Odd options in 0..3 are mono, and 2 and 3 halve the rate. Values outside that range, here 7
  // and -1, give the same format as 0.
  struct Case {
    int option, rate, channels;
  } cases[] = {{0, 44100, 2}, {1, 44100, 1}, {2, 22050, 2}, {3, 22050, 1}, {7, 44100, 2}, {-1, 44100, 2}};
  for (const Case &c : cases) {
    int rate = 0, channels = 0;
    SoundFormatForOption(c.option, rate, channels);
    EXPECT_EQ(rate, c.rate) << c.option;
    EXPECT_EQ(channels, c.channels) << c.option;
  }
}

}  // namespace

namespace {

// The output thread mixes while the game thread loads, frees, plays and
// re-tunes slots: no buffer may be freed while the mixer still reads it.
TEST(MixerThreads, GameThreadChangesWhileTheOutputMixes) {
  // No sample is compared in this test. It passes by running to the end, and a buffer freed too
  // early would show as a crash or in a memory checker.
  SetWaveOnlyLoading(false);
  HeadlessSetNoSoundDevice(false);
  ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
  std::vector<std::string> files;
  for (int k = 0; k < 4; ++k) {
    files.push_back(FixtureDir() + "thread_" + std::to_string(k) + ".wav");
    WriteWave16(files.back(), 1 + k % 2, 22050 + 11025 * k, std::vector<int16_t>(300 + 200 * k, 1000));
  }
  std::atomic<bool> stop{false};
  std::atomic<long> rendered{0};
  std::thread output([&] {
    while (!stop.load()) {
      // Small pulls make many short mixing passes, which gives the changes on the other thread
      // many chances to fall between or inside them.
      HeadlessPullSound(64);
      rendered.fetch_add(1);
    }
  });
  for (int round = 0; round < 3000; ++round) {
    int slot = round % 8;
    if (round % 5 == 0) {
      FreeSound(slot);
    } else {
      // The file index moves on once per pass over the eight slots: slot 1 gets file 0 in round 1
      // and file 1 in round 9.
      LoadSound(slot, files[(round / 8) % files.size()]);  // another file than last time: a new buffer
      SetSoundFrequency(slot, 8000 + 500 * (round % 50));
      PlaySound(slot, round % 3 == 0);
    }
    // Stops a slot other than the one just changed, possibly while it is being mixed.
    if (round % 7 == 0) StopSound((slot + 3) % 8);
  }
  while (rendered.load() < 100) std::this_thread::yield();
  stop.store(true);
  // The thread must have ended before the device is closed, or it could still be pulling sound
  // from it.
  output.join();
  CloseSoundDevice();
}

}  // namespace
