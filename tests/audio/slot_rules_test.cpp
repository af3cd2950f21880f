// Sound slots keep a decoded file from one chart to the next, fall back from a
// missing .WAV to .MP3, .OGG and .FLAC of the same name (never on song select,
// which plays only WAVE), mark failures silent without disturbing other
// slots, and change status after a play as the chart resources expect.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/audio.h"
#include "audio_fixtures.h"
#include "platform/headless/audio_headless.h"

namespace {

// Whether song select is showing, as the shell tells the audio.
constexpr bool kPlayState = false;
constexpr bool kSongSelect = true;

class SlotRules : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWaveOnlyLoading(kPlayState);
    HeadlessSetNoSoundDevice(false);
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    dir = FixtureDir() + "slots_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    CloseSoundDevice();
    SetWaveOnlyLoading(false);
  }
  std::string Wave(const std::string &name, int16_t value = 1000, int frames = 2000) {
    WriteWave16(dir + name, 1, 44100, std::vector<int16_t>(frames, value));
    return dir + name;
  }
  std::string Compressed(const std::string &name, const std::string &ffmpegArgs = "") {
    std::string src = Wave(name + ".src.wav", 8000, 4410);
    RunTool("ffmpeg -nostdin -y -i '" + src + "' " + ffmpegArgs + " '" + dir + name + "'");
    return dir + name;
  }
  std::string dir;
};

TEST_F(SlotRules, TheSameFileInTheSameSlotIsDecodedOnceAcrossCharts) {
  std::string path = Wave("kick.wav");
  ASSERT_EQ(LoadSound(3, path), 1);
  auto first = soundSlots[3].buffer;
  EndPlaySounds();
  EXPECT_EQ(soundSlots[3].status, kSlotKept);
  // Gone from disk: only the kept buffer can make the second load succeed.
  std::filesystem::remove(path);
  ASSERT_EQ(LoadSound(3, dir + "KICK.WAV"), 1);  // names compare without case
  EXPECT_EQ(soundSlots[3].buffer, first);
  EXPECT_EQ(soundSlots[3].status, kSlotLoaded);
  // Another file in the slot replaces the buffer.
  ASSERT_EQ(LoadSound(3, Wave("snare.wav")), 1);
  EXPECT_NE(soundSlots[3].buffer, first);
  EXPECT_EQ(soundSlots[3].fileName, dir + "snare.wav");
}

TEST_F(SlotRules, MissingWaveFallsBackInPlayButNotOnSongSelect) {
  struct Case {
    const char *name;
    std::vector<std::string> files;  // what exists on disk
    bool songSelect;
    int loaded;
    const char *decoder;
  } cases[] = {
      {"mp3 in play", {"kick.mp3"}, kPlayState, 1, "mp3"},
      {"mp3 in any case", {"kick.MP3"}, kPlayState, 1, "mp3"},
      {"mp3 on song select", {"kick.mp3"}, kSongSelect, 0, ""},
      {"ogg after mp3", {"kick.ogg"}, kPlayState, 1, "vorbis"},
      {"flac last", {"kick.flac"}, kPlayState, 1, "flac"},
      {"mp3 before ogg", {"kick.ogg", "kick.mp3"}, kPlayState, 1, "mp3"},
      {"nothing", {}, kPlayState, 0, ""},
  };
  for (const Case &c : cases) {
    std::string sub = dir + std::to_string(&c - cases) + "/";
    std::filesystem::create_directories(sub);
    std::string saved = dir;
    dir = sub;
    for (const std::string &f : c.files) Compressed(f);
    dir = saved;
    SetWaveOnlyLoading(c.songSelect);
    EXPECT_EQ(LoadSound(9, sub + "kick.wav"), c.loaded) << c.name;
    EXPECT_EQ(soundSlots[9].status, c.loaded ? kSlotLoaded : kSlotFailed) << c.name;
    EXPECT_EQ(lastSoundDecoder, c.decoder) << c.name;
    if (c.loaded) {
      EXPECT_EQ(soundSlots[9].sampleRate, 44100) << c.name;
    }
  }
}

TEST_F(SlotRules, SongSelectPlaysOnlyWaveFiles) {
  std::string ulaw = dir + "ulaw.wav";
  RunTool("sox -r 8000 -c 1 -n -e u-law '" + ulaw + "' synth 800s sine 440");
  std::string ogg = Compressed("direct.ogg");
  std::string pcm = Wave("pcm.wav");
  struct Case {
    std::string path;
    bool songSelect;
    int loaded;
  } cases[] = {
      {ulaw, kSongSelect, 0}, {ulaw, kPlayState, 1}, {ogg, kSongSelect, 0},
      {ogg, kPlayState, 1},   {pcm, kSongSelect, 1}, {dir + "none.ogg", kPlayState, 0},
  };
  for (const Case &c : cases) {
    FreeSound(4);
    SetWaveOnlyLoading(c.songSelect);
    EXPECT_EQ(LoadSound(4, c.path), c.loaded) << c.path << (c.songSelect ? " on song select" : " in play");
    EXPECT_EQ(soundSlots[4].status, c.loaded ? kSlotLoaded : kSlotFailed) << c.path;
  }
}

TEST_F(SlotRules, NamesResolveWithBackslashesAndAnyCase) {
  std::filesystem::create_directories(dir + "Sub");
  WriteWave16(dir + "Sub/Kick.wav", 1, 44100, Ramp(10));
  EXPECT_EQ(LoadSound(1, dir + "sub\\KICK.WAV"), 1);
  EXPECT_EQ(lastSoundPath, dir + "Sub/Kick.wav");
}

TEST_F(SlotRules, AFailedSlotStaysSilentAndOthersKeepPlaying) {
  EXPECT_EQ(LoadSound(1, dir + "missing.wav"), 0);
  EXPECT_EQ(soundSlots[1].status, kSlotFailed);
  // Asked again in the same chart: not decoded again, marked kept.
  EXPECT_EQ(LoadSound(1, dir + "missing.wav"), 0);
  EXPECT_EQ(soundSlots[1].status, kSlotKept);
  std::string bad = dir + "bad.wav";
  WriteBytes(bad, "RIFF....WAVEjunk");
  EXPECT_EQ(LoadSound(2, bad), 0);
  std::string silentData = dir + "nodata.wav";
  WriteWave16(silentData, 1, 44100, {});
  EXPECT_EQ(LoadSound(4, silentData), 0);  // no frame at all: nothing to play
  EXPECT_EQ(soundSlots[4].status, kSlotFailed);
  ASSERT_EQ(LoadSound(3, Wave("good.wav", 1234)), 1);
  PlaySound(3, 0);
  EXPECT_EQ(PlaySound(1, 0), 0);
  EXPECT_EQ(PlaySound(2, 0), 0);
  StopSound(1);
  RewindSound(2);
  SetSoundVolume(1, -100);
  std::vector<int16_t> out = HeadlessPullSound(100);
  for (int16_t v : out) ASSERT_EQ(v, 1234);
}

TEST_F(SlotRules, AFileThatFailedInASlotDoesNotBlockTheSlotsEarlierFile) {
  std::string a = Wave("a.wav", 50);
  ASSERT_EQ(LoadSound(6, a), 1);
  EXPECT_EQ(LoadSound(6, dir + "broken.wav"), 0);  // missing: the slot lost a.wav's buffer
  EXPECT_EQ(LoadSound(6, a), 1);                   // so a.wav is decoded again
  PlaySound(6, 0);
  EXPECT_EQ(HeadlessPullSound(1)[0], 50);
}

TEST_F(SlotRules, AnEmptyNameMarksTheSlotKept) {
  EXPECT_EQ(LoadSound(5, ""), 0);
  EXPECT_EQ(soundSlots[5].status, kSlotKept);
  EXPECT_EQ(LoadSound(-1, Wave("x.wav")), 0);
  EXPECT_EQ(LoadSound(kSoundSlots, Wave("x.wav")), 0);
}

TEST_F(SlotRules, EndPlaySoundsKeepsThisChartsSoundsAndStopsThem) {
  ASSERT_EQ(LoadSound(0, Wave("a.wav", 500)), 1);
  ASSERT_EQ(LoadSound(1, Wave("b.wav", 600)), 1);
  EndPlaySounds();
  // The next chart uses b.wav again but not a.wav.
  ASSERT_EQ(LoadSound(1, dir + "b.wav"), 1);
  LoadSound(3, dir + "missing.wav");
  ASSERT_EQ(LoadSound(TITLE_BGM, Wave("bgm.wav", 3)), 1);
  soundSlots[1].playField = 42;
  PlaySound(0, 1);  // a kept buffer still plays
  PlaySound(1, 1);
  PlaySound(TITLE_BGM, 1);
  EXPECT_EQ(HeadlessPullSound(1)[0], 500 + 600 + 3);
  EndPlaySounds();
  EXPECT_EQ(soundSlots[0].status, kSlotEmpty);  // kept from before, unused
  EXPECT_EQ(soundSlots[1].status, kSlotKept);   // loaded for this chart
  EXPECT_EQ(soundSlots[3].status, kSlotEmpty);  // failed
  EXPECT_EQ(soundSlots[1].playField, 0);
  EXPECT_EQ(soundSlots[TITLE_BGM].status, kSlotLoaded);  // system sounds untouched
  std::vector<int16_t> out = HeadlessPullSound(10);
  for (int16_t v : out) ASSERT_EQ(v, 3);  // the key sounds stopped, the music plays on
}

TEST_F(SlotRules, FreeSoundReleasesBufferAndName) {
  ASSERT_EQ(LoadSound(8, Wave("f.wav", 77)), 1);
  PlaySound(8, 1);
  FreeSound(8);
  EXPECT_EQ(soundSlots[8].buffer, nullptr);
  EXPECT_TRUE(soundSlots[8].fileName.empty());
  EXPECT_EQ(soundSlots[8].status, kSlotEmpty);
  EXPECT_EQ(PlaySound(8, 0), 0);
  for (int16_t v : HeadlessPullSound(20)) ASSERT_EQ(v, 0);
}

}  // namespace
