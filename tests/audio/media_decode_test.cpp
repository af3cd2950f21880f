// Compressed sounds decode to exactly as many frames as were encoded: short
// single-page OGG Vorbis key sounds above all, MP3, FLAC and Opus as well; a
// broken-off stream keeps what decoded, and a file no decoder reads fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "audio_fixtures.h"
#include "platform/media_decode.h"

namespace {

// The "s" after the count makes sox measure the length in samples, so the file has exactly
// `frames` frames. gain -6 brings the sine to about half of full scale. The file is kept by name,
// so callers must use a new name for other parameters.
std::string SourceWave(const std::string &name, int rate, int channels, int frames) {
  return MakeFixture(name + ".wav", "sox -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                        " -n -b 16 OUT synth " + std::to_string(frames) + "s sine 500 gain -6");
}

// One length to encode; frames counts per channel, not samples in all.
struct LengthCase {
  int rate;
  int channels;
  int frames;
};

class OggExact : public ::testing::TestWithParam<LengthCase> {};

TEST_P(OggExact, VorbisGivesTheEncodedFrameCountAndOggdecsSamples) {
  const LengthCase &c = GetParam();
  // Rate, channels and length all go into the name, because MakeFixture would otherwise return an
  // earlier case's file.
  std::string base = "ogg_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + "_" + std::to_string(c.frames);
  std::string wav = SourceWave(base, c.rate, c.channels, c.frames);
  std::string ogg = MakeFixture(base + ".ogg", "oggenc -Q -q 4 -o OUT '" + wav + "'");
  // Headerless, signed, little-endian 16-bit output has the same layout as the decoded buffer on a
  // little-endian machine, so the two can be compared byte by byte.
  std::string ref = MakeFixture(base + ".raw", "oggdec -Q -R -b 16 -e 0 -s 1 -o OUT '" + ogg + "'");

  SoundBuffer buf;
  std::string decoder;
  ASSERT_TRUE(DecodeMediaFile(ogg, buf, &decoder));
  EXPECT_EQ(decoder, "vorbis");
  EXPECT_EQ(buf.format, SampleFormat::S16);
  EXPECT_EQ(buf.channels, c.channels);
  EXPECT_EQ(buf.rate, c.rate);
  // Vorbis codes whole blocks, and the position on the last page says where the sound really ends.
  // A decoder that ignored it would return extra frames.
  EXPECT_EQ(buf.Frames(), static_cast<size_t>(c.frames));
  std::string want = ReadBytes(ref);
  // Must stop the test on a mismatch: the memcmp below reads want.size() bytes from both buffers.
  ASSERT_EQ(want.size(), buf.data.size());
  EXPECT_EQ(std::memcmp(want.data(), buf.data.data(), want.size()), 0);
}

// Lengths from 441 frames, 10 ms at 44,100 Hz, up to 30,011, about 0.68 s, in mono and stereo.
INSTANTIATE_TEST_SUITE_P(KeySoundLengths, OggExact,
                         ::testing::Values(LengthCase{44100, 1, 441}, LengthCase{44100, 2, 1000},
                                           LengthCase{22050, 1, 2205}, LengthCase{48000, 2, 4801},
                                           LengthCase{44100, 2, 30011}));

// One format for the tests below; ext serves as file suffix, fixture name and test name, so it
// must be unique among the cases.
struct FrameworkCase {
  const char *ext;
  const char *encoder;  // ffmpeg arguments
  int rate;
};

class FrameworkExact : public ::testing::TestWithParam<FrameworkCase> {};

TEST_P(FrameworkExact, GivesTheEncodedFrameCount) {
  const FrameworkCase &c = GetParam();
  // Not a whole number of codec frames: MP3 has 1152 samples in each, and 7 * 1152 = 8064 while 8
  // * 1152 = 9216. The encoder has to pad, and the decoder must cut the padding off again.
  const int frames = 9001;
  std::string base = std::string("fw_") + c.ext;
  std::string wav = SourceWave(base, c.rate, 2, frames);
  std::string out = MakeFixture(base + "." + c.ext, "ffmpeg -nostdin -y -i '" + wav + "' " + c.encoder + " OUT");
  SoundBuffer buf;
  ASSERT_TRUE(DecodeMediaFile(out, buf));
  EXPECT_EQ(buf.channels, 2);
  EXPECT_EQ(buf.rate, c.rate);
  EXPECT_EQ(buf.Frames(), static_cast<size_t>(frames));
  // The very samples Debian's ffmpeg program decodes from the file.
  std::string ref = MakeFixture(base + ".s16", "ffmpeg -nostdin -y -i '" + out + "' -f s16le -acodec pcm_s16le OUT");
  std::string want = ReadBytes(ref);
  ASSERT_EQ(want.size(), buf.data.size());
  EXPECT_EQ(std::memcmp(want.data(), buf.data.data(), want.size()), 0);
  // It is the sine that went in: a 500 Hz tone at half scale.
  double sum = 0;
  const int16_t *s = reinterpret_cast<const int16_t *>(buf.data.data());
  // Two bytes per sample, so this runs over both channels. Summing in double keeps the squares, up
  // to about 2^30 each, from overflowing.
  for (size_t i = 0; i < buf.data.size() / 2; ++i) sum += double(s[i]) * s[i];
  double rms = std::sqrt(sum / (buf.data.size() / 2)) / 32768.0;
  // A sine's RMS is its peak divided by the square root of 2: 0.5 / 1.414 is about 0.354. The
  // margin of 0.03 allows for what lossy coding changes.
  EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameworkExact,
                         ::testing::Values(FrameworkCase{"mp3", "-c:a libmp3lame -b:a 192k", 44100},
                                           FrameworkCase{"flac", "-c:a flac", 44100},
                                           FrameworkCase{"opus", "-c:a libopus -b:a 96k", 48000}),
                         [](const auto &info) { return std::string(info.param.ext); });

TEST(MediaDecode, NonPcmWaveDecodesThroughTheFramework) {
  std::string ulaw = MakeFixture("m_ulaw.wav", "sox -r 8000 -c 1 -n -e u-law OUT synth 1000s sine 440");
  std::string ima = MakeFixture("m_ima.wav", "sox -r 22050 -c 1 -n -e ima-adpcm OUT synth 5000s sine 440");
  // One buffer serves both decodes, so the second must replace the first result. Five blocks of
  // 1017 make 5085 frames; added to the 1000 before, they would pass the upper bound.
  SoundBuffer buf;
  ASSERT_TRUE(DecodeMediaFile(ulaw, buf));
  EXPECT_EQ(buf.Frames(), 1000u);
  EXPECT_EQ(buf.rate, 8000);
  ASSERT_TRUE(DecodeMediaFile(ima, buf));
  EXPECT_EQ(buf.rate, 22050);
  // IMA ADPCM comes in whole blocks of 1017 frames at this rate.
  EXPECT_GE(buf.Frames(), 5000u);
  EXPECT_LT(buf.Frames(), 5000u + 1017u);
}

TEST(MediaDecode, TruncatedStreamKeepsWhatDecoded) {
  // Noise, so the sound and not the stream headers fills the file.
  std::string wav = MakeFixture("trunc.wav", "sox -r 44100 -c 2 -n -b 16 OUT synth 88200s whitenoise gain -6");
  for (std::string ext : {"ogg", "mp3"}) {
    std::string full = ext == "ogg" ? MakeFixture("trunc_full.ogg", "oggenc -Q -o OUT '" + wav + "'")
                                    : MakeFixture("trunc_full.mp3", "ffmpeg -nostdin -y -i '" + wav + "' OUT");
    std::string bytes = ReadBytes(full);
    std::string cut = FixtureDir() + "trunc_cut." + ext;
    // Half of the bytes, so the cut falls in the sound and the stream has no proper end.
    WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
    SoundBuffer buf;
    ASSERT_TRUE(DecodeMediaFile(cut, buf)) << ext;
    // Half the file should hold roughly half of the 88,200 frames. The bounds, 22,050 and 66,150,
    // leave room for uneven bit rates and for a last piece that is lost.
    EXPECT_GT(buf.Frames(), 88200u / 4) << ext;
    EXPECT_LT(buf.Frames(), 88200u * 3 / 4) << ext;
  }
}

TEST(MediaDecode, UnreadableFilesFail) {
  std::string garbage = FixtureDir() + "garbage.mp3";
  WriteBytes(garbage, std::string(5000, '\x5a'));
  std::string empty = FixtureDir() + "empty.ogg";
  WriteBytes(empty, "");
  std::string fakeOgg = FixtureDir() + "fake.ogg";
  // Begins with the mark of an Ogg page but has no valid stream behind it, so recognising the
  // first four bytes is not enough to succeed.
  WriteBytes(fakeOgg, "OggS" + std::string(300, '\0'));
  SoundBuffer buf;
  EXPECT_FALSE(DecodeMediaFile(garbage, buf));
  EXPECT_FALSE(DecodeMediaFile(empty, buf));
  EXPECT_FALSE(DecodeMediaFile(fakeOgg, buf));
  EXPECT_FALSE(DecodeMediaFile(FixtureDir() + "missing.mp3", buf));
  // Opening a stream on an unreadable file must give null at once, not an object that fails later.
  EXPECT_EQ(DecodeMediaStream(0, garbage), nullptr);
}

}  // namespace
