// System sounds come from kvoSound.ini beside the program (names relative to
// the program folder, or full paths), a missing file leaves the program
// silent; MIDI music plays through the sound font into the same mix, pauses,
// and is simply not open when the font or the file is missing; the mixer
// percentages round to the nearest and come back at exit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/audio.h"
#include "audio_fixtures.h"
#include "platform/headless/audio_headless.h"
#include "platform/program.h"

namespace {

class SystemSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWaveOnlyLoading(false);
    HeadlessSetNoSoundDevice(false);
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    root = FixtureDir() + std::string("sys_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    programFolder = root + "game/";
    std::filesystem::create_directories(programFolder + "sounds");
    midiSoundFont.clear();
  }
  void TearDown() override {
    CloseSoundDevice();
    midiSoundFont.clear();
  }
  std::string root;
};

TEST_F(SystemSounds, LoadsEachKeyFromTheProgramFolderOrAFullPath) {
  WriteWave16(programFolder + "title.wav", 1, 44100, std::vector<int16_t>(100, 11));
  WriteWave16(programFolder + "sounds/Move.wav", 1, 44100, std::vector<int16_t>(100, 22));
  WriteWave16(root + "outside.wav", 1, 44100, std::vector<int16_t>(100, 33));
  WriteWave16(root + "up.wav", 1, 44100, std::vector<int16_t>(100, 44));
  WriteBytes(programFolder + "kvoSound.ini",
             "[WAVE]\r\nTITLE_BGM=title.wav\r\nTITLE_MOVE=.\\sounds\\move.WAV\r\nSELECT_BGM=" + root +
                 "outside.wav\r\nRESULT_KEY=..\\up.wav\r\nRESULT_ENTER=nothing.wav\r\nSELECT_MOVE=\r\n"
                 "[MIDI]\r\nSOUNDFONT=gm.sf2\r\n");
  LoadSystemSounds();
  EXPECT_EQ(soundSlots[TITLE_BGM].status, kSlotLoaded);
  EXPECT_EQ(soundSlots[TITLE_MOVE].status, kSlotLoaded);
  EXPECT_EQ(soundSlots[SELECT_BGM].status, kSlotLoaded);
  EXPECT_EQ(soundSlots[RESULT_KEY].status, kSlotLoaded);
  EXPECT_EQ(soundSlots[RESULT_ENTER].status, kSlotFailed);
  EXPECT_EQ(soundSlots[SELECT_MOVE].status, kSlotEmpty);
  EXPECT_EQ(midiSoundFont, programFolder + "gm.sf2");
  EXPECT_STREQ(SystemSoundKey(RESULT_CLEAR_BGM), "RESULT_CLEAR_BGM");

  struct Case {
    SystemSound id;
    int16_t value;
  } cases[] = {{TITLE_BGM, 11}, {TITLE_MOVE, 22}, {SELECT_BGM, 33}, {RESULT_KEY, 44}};
  for (const Case &c : cases) {
    ASSERT_EQ(PlaySystemSound(c.id, 1), 1);
    std::vector<int16_t> out = HeadlessPullSound(250);  // looped past its 100 frames
    EXPECT_EQ(out[0], c.value) << SystemSoundKey(c.id);
    EXPECT_EQ(out[499], c.value) << SystemSoundKey(c.id);
    StopSound(c.id);
  }
}

TEST_F(SystemSounds, AMissingSoundFileLeavesTheProgramSilent) {
  LoadSystemSounds();
  for (int id = TITLE_BGM; id < kSoundSlots; ++id) {
    EXPECT_EQ(soundSlots[id].status, kSlotEmpty);
    EXPECT_EQ(PlaySystemSound(static_cast<SystemSound>(id), 1), 0);
  }
  EXPECT_TRUE(midiSoundFont.empty());
  for (int16_t v : HeadlessPullSound(100)) ASSERT_EQ(v, 0);
}

// A one-track MIDI file: `beats` short middle Cs, one a beat at 120 BPM.
std::string MidiFile(int beats) {
  std::string track;
  for (int b = 0; b < beats; ++b) {
    track += std::string(b == 0 ? "\x00" : "\x30", 1);  // 48 ticks after the last note off
    track += std::string("\x90\x3c\x64", 3);          // note on, velocity 100
    track += std::string("\x30\x80\x3c\x40", 4);     // note off 48 ticks later
  }
  track += std::string("\x00\xff\x2f\x00", 4);  // end of track
  std::string smf = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
  smf += "MTrk";
  uint32_t n = static_cast<uint32_t>(track.size());
  smf += static_cast<char>(n >> 24);
  smf += static_cast<char>(n >> 16);
  smf += static_cast<char>(n >> 8);
  smf += static_cast<char>(n);
  return smf + track;
}

double Rms(const std::vector<int16_t> &v) {
  double s = 0;
  for (int16_t x : v) s += double(x) * x;
  return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

TEST_F(SystemSounds, MidiMusicPlaysIntoTheMixAndPauses) {
  if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no General MIDI sound font installed";
  std::string mid = root + "song.mid";
  WriteBytes(mid, MidiFile(8));
  ASSERT_EQ(OpenMidi(mid), 1);
  EXPECT_TRUE(midiOpen);
  EXPECT_EQ(Rms(HeadlessPullSound(4410)), 0.0);  // open but not yet playing
  PlayMidi();
  EXPECT_GT(Rms(HeadlessPullSound(22050)), 100.0);
  PauseMidi();
  HeadlessPullSound(22050);  // the release dies away
  EXPECT_LT(Rms(HeadlessPullSound(4410)), 5.0);
  PlayMidi();  // resumes with the next notes
  EXPECT_GT(Rms(HeadlessPullSound(44100)), 100.0);
  EndPlaySounds();  // closes the MIDI music too
  EXPECT_FALSE(midiOpen);
  HeadlessPullSound(22050);
  EXPECT_EQ(Rms(HeadlessPullSound(4410)), 0.0);
}

TEST_F(SystemSounds, MidiIsNotOpenWithoutItsFontOrFile) {
  std::string mid = root + "song.mid";
  WriteBytes(mid, MidiFile(1));
  std::string notMidi = root + "fake.mid";
  WriteBytes(notMidi, "MThd but not really");
  midiSoundFont = root + "missing.sf2";
  EXPECT_EQ(OpenMidi(mid), 0);
  EXPECT_FALSE(midiOpen);
  midiSoundFont.clear();
  EXPECT_EQ(OpenMidi(root + "missing.mid"), 0);
  EXPECT_EQ(OpenMidi(notMidi), 0);
  EXPECT_FALSE(midiOpen);
  PlayMidi();  // all quietly nothing
  PauseMidi();
  CloseMidi();
  for (int16_t v : HeadlessPullSound(100)) ASSERT_EQ(v, 0);
}

TEST(MixerControls, PercentagesRoundTripAndComeBackAtExit) {
  ASSERT_EQ(OpenMixer(), 1);
  for (int p = 0; p <= 100; ++p) {
    ASSERT_EQ(SetMixerPercent(MIXER_BASS, p), 1);
    ASSERT_EQ(GetMixerPercent(MIXER_BASS), p);
  }
  struct Case {
    int percent;
    int32_t value;
  } values[] = {{0, 0}, {1, 655}, {50, 32767}, {99, 64879}, {100, 65535}};
  for (const Case &c : values) {
    SetMixerPercent(MIXER_TREBLE, c.percent);
    EXPECT_EQ(GetMixerValue(MIXER_TREBLE), c.value) << c.percent;
  }
  SetMixerPercent(MIXER_TREBLE, 50);
  EXPECT_EQ(SetMixerPercent(3, 50), 0);
  EXPECT_EQ(SetMixerPercent(MIXER_VOLUME, 100), 1);
  SetMixerPercent(MIXER_BASS, 50);
  KeepMixerPercents();
  EXPECT_EQ(keptVolumePercent, 100);
  EXPECT_EQ(mixerBassPercent, 50);
  SetMixerPercent(MIXER_VOLUME, 30);
  SetMixerPercent(MIXER_TREBLE, 90);
  RestoreMixerPercents();
  EXPECT_EQ(GetMixerPercent(MIXER_VOLUME), 100);
  EXPECT_EQ(GetMixerPercent(MIXER_TREBLE), 50);
  CloseMixer();
  EXPECT_EQ(GetMixerPercent(MIXER_VOLUME), 0);  // no mixer: nothing
  EXPECT_EQ(SetMixerPercent(MIXER_VOLUME, 10), 0);
}

}  // namespace
