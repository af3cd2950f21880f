// WAVE files decode to exactly the samples the file holds, in the file's own
// format; formats the mixer does not take are refused (and later fall back to
// the media decoder), a format chunk under 16 bytes is refused, and a
// truncated file decodes the whole frames it still has.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audio.h"
#include "audio_fixtures.h"
#include "platform/wave.h"

namespace {

struct WaveCase {
  const char *name;
  int bits;
  int channels;
  int rate;
  const char *encoding;  // sox -e
  SampleFormat format;
  uint16_t tag;          // format tag in the file
};

class WaveFromSox : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveFromSox, DecodesEveryFrameAsSoxWroteIt) {
  const WaveCase &c = GetParam();
  // 0.25 s of a two-tone signal, so every sample differs.
  std::string wav = MakeFixture(std::string(c.name) + ".wav",
                                "sox -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                    " -n -b " + std::to_string(c.bits) + " -e " + c.encoding +
                                    " OUT synth " + std::to_string(c.rate / 4) + "s sine 440 sine 660 gain -3");
  std::string raw = MakeFixture(std::string(c.name) + ".raw", "sox '" + wav + "' -t raw OUT");
  std::string bytes = ReadBytes(wav);
  ASSERT_FALSE(bytes.empty());

  SoundBuffer buf;
  WaveInfo info;
  ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), buf, &info), WaveResult::Ok);
  EXPECT_EQ(info.formatTag, c.tag);
  EXPECT_EQ(buf.format, c.format);
  EXPECT_EQ(buf.channels, c.channels);
  EXPECT_EQ(buf.rate, c.rate);
  EXPECT_EQ(buf.Frames(), static_cast<size_t>(c.rate / 4));
  // The samples are the file's own bytes, unconverted.
  std::string want = ReadBytes(raw);
  ASSERT_EQ(buf.data.size(), want.size());
  EXPECT_EQ(std::memcmp(buf.data.data(), want.data(), want.size()), 0);
  if (c.tag != 1) {
    EXPECT_GE(buf.formatRecord.size(), 18u);  // extra bytes kept
  }

  // Through a slot the sound's rate becomes the slot's.
  auto slotBuf = DecodeWave(5, wav);
  ASSERT_NE(slotBuf, nullptr);
  EXPECT_EQ(soundSlots[5].sampleRate, c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFromSox,
    ::testing::Values(WaveCase{"u8_mono_11025", 8, 1, 11025, "unsigned-integer", SampleFormat::U8, 1},
                      WaveCase{"u8_stereo_48000", 8, 2, 48000, "unsigned-integer", SampleFormat::U8, 1},
                      WaveCase{"s16_mono_22050", 16, 1, 22050, "signed-integer", SampleFormat::S16, 1},
                      WaveCase{"s16_stereo_44100", 16, 2, 44100, "signed-integer", SampleFormat::S16, 1},
                      WaveCase{"s16_stereo_11025", 16, 2, 11025, "signed-integer", SampleFormat::S16, 1},
                      WaveCase{"s24_stereo_44100", 24, 2, 44100, "signed-integer", SampleFormat::S24, 0xFFFE},
                      WaveCase{"s32_mono_48000", 32, 1, 48000, "signed-integer", SampleFormat::S32, 0xFFFE},
                      WaveCase{"f32_mono_44100", 32, 1, 44100, "floating-point", SampleFormat::F32, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WaveRefusals, CompressedAndManyChannelFormatsAreLeftToTheMediaDecoder) {
  struct Case {
    const char *name;
    const char *args;
  } cases[] = {
      {"ima.wav", "-r 22050 -c 1 -n -e ima-adpcm"},
      {"ulaw.wav", "-r 8000 -c 1 -n -e u-law"},
      {"alaw.wav", "-r 8000 -c 2 -n -e a-law"},
      {"quad.wav", "-r 44100 -c 4 -n -b 16"},
  };
  for (const Case &c : cases) {
    std::string path = MakeFixture(c.name, std::string("sox ") + c.args + " OUT synth 0.1 sine 440");
    std::string bytes = ReadBytes(path);
    SoundBuffer buf;
    EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), buf), WaveResult::Unsupported)
        << c.name;
    EXPECT_EQ(DecodeWave(0, path), nullptr) << c.name;
  }
}

// A minimal RIFF WAVE with a format chunk of `fmtSize` bytes.
std::string HandMadeWave(uint32_t fmtSize, uint32_t dataDeclared, size_t dataPresent) {
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) + std::string("\x02\x00\x10\x00", 4);
  fmt.resize(fmtSize, '\0');
  std::string body = "WAVEfmt " + le32(fmtSize) + fmt + (fmtSize & 1 ? std::string(1, '\0') : "");
  body += "data" + le32(dataDeclared) + std::string(dataPresent, '\x11');
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

TEST(WaveRefusals, FormatChunkShorterThan16BytesIsRefused) {
  for (uint32_t size : {0u, 8u, 14u, 15u}) {
    std::string w = HandMadeWave(size, 100, 100);
    SoundBuffer buf;
    EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(w.data()), w.size(), buf), WaveResult::NotWave) << size;
  }
  std::string ok = HandMadeWave(16, 100, 100);
  SoundBuffer buf;
  EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(ok.data()), ok.size(), buf), WaveResult::Ok);
  EXPECT_EQ(buf.Frames(), 50u);
}

TEST(WaveRefusals, NotRiffWaveOrNoDataChunkIsRefused) {
  std::string ok = HandMadeWave(16, 10, 10);
  const std::string bad[] = {
      "", "RIFF", "RIFX" + ok.substr(4), ok.substr(0, 8) + "AVI " + ok.substr(12),
      ok.substr(0, 36),  // ends before the data chunk
  };
  for (const std::string &w : bad) {
    SoundBuffer buf;
    EXPECT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(w.data()), w.size(), buf), WaveResult::NotWave);
  }
}

TEST(WaveTruncated, DecodesTheWholeFramesStillThere) {
  std::string full = ReadBytes(MakeFixture("trunc_src.wav", "sox -r 44100 -c 2 -n -b 16 OUT synth 0.5 sine 300"));
  ASSERT_GT(full.size(), 10000u);
  // Cut at an odd byte: 1001 bytes of samples are gone, a partial frame with them.
  std::string cut = full.substr(0, full.size() - 1001);
  SoundBuffer buf;
  WaveInfo info;
  ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(cut.data()), cut.size(), buf, &info), WaveResult::Ok);
  EXPECT_EQ(info.declaredBytes, 22050u * 4);
  EXPECT_EQ(info.presentBytes, 22050u * 4 - 1001);
  EXPECT_EQ(buf.Frames(), (22050u * 4 - 1001) / 4);
  EXPECT_EQ(std::memcmp(buf.data.data(), full.data() + (full.size() - 22050 * 4), buf.data.size()), 0);

  // A data chunk declaring less than the file holds gives only what it declares.
  std::string w = HandMadeWave(16, 6, 40);
  ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t *>(w.data()), w.size(), buf), WaveResult::Ok);
  EXPECT_EQ(buf.Frames(), 3u);
}

}  // namespace
