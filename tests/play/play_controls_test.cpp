// The play's controls and modifiers act as their keys and bytes say: note
// speed steps on the ladder, SP KEY combinations, the record hook, the
// accelerating tempo, the scanner, random speed changes, the narrow windows,
// the window title, the background choice and the endless list's reordering.
#include "play_harness.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "course/course.h"
#include "gfx/gfx.h"
#include "platform/random.h"
#include "platform/window.h"

namespace playtest {
namespace {

struct Recorded {
  int code;
  uint32_t start, end;
};
std::vector<Recorded> recorded;
void Recorder(int code, uint32_t start, uint32_t end) { recorded.push_back({code, start, end}); }

int32_t LineOffset() {
  int32_t v;
  std::memcpy(&v, &playModifiers.bytes[kLineOffsetByte], sizeof v);
  return v;
}

class Controls : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav");
    recorded.clear();
    inputRecorder = Recorder;
  }
  void TearDown() override {
    inputRecorder = nullptr;
    PlayHarness::TearDown();
  }
  void Begin(const std::string &notes, int8_t state = kStatePlay) {
    Load("#PLAYER 1\n#GENRE G\n#ARTIST A\n#TITLE T\n#BPM 234.375\n#TOTAL 200\n#WAV01 a.wav\n" + notes);
    ASSERT_NE(chart, nullptr);
    if (state == kStateEndlessPlay) SetupEndless();
    else SetupSinglePlay(chart);
    Start(state);
  }
};

TEST_F(Controls, NoteSpeedKeysStepTheLadderAndAreRecorded) {
  actionBindings[P1NoteSpeedUp].codes[0] = 0x50;
  actionBindings[P1NoteSpeedDown].codes[0] = 0x51;
  playModifiers.bytes[kReplayModeByte] = 1;
  Begin("#00011:01\n");
  EXPECT_EQ(runningPlay.scrollTarget[0], 250);
  TapKey(0x50);
  EXPECT_FLOAT_EQ(options.speed1, 1.2f);
  EXPECT_EQ(runningPlay.scrollTarget[0], 300);
  TapKey(0x51);
  TapKey(0x51);
  EXPECT_FLOAT_EQ(options.speed1, 0.7f);
  for (int i = 0; i < 5; ++i) TapKey(0x51);
  EXPECT_FLOAT_EQ(options.speed1, 0.2f);  // the bottom step stays
  EXPECT_FLOAT_EQ(options.speed2, 1.0f);
  EXPECT_FLOAT_EQ(options.currentSpeed1P, 1.0f);  // the starting speed is kept
  ASSERT_GE(recorded.size(), 8u);
  EXPECT_EQ(recorded[0].code, 152);
  EXPECT_EQ(recorded[1].code, 153);
  EXPECT_EQ(recorded[0].start, recorded[0].end);
  // The scroll speed moves toward its target, never past it.
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(runningPlay.scroll[0], runningPlay.scrollTarget[0]);
}

TEST_F(Controls, DoublePlaySpeedLockAllowsChangesOnlyAtTheStartOfStageOne) {
  actionBindings[P2NoteSpeedUp].codes[0] = 0x52;
  options.playMode = 3;
  Begin("#00011:01\n");
  TapKey(0x52);  // 2P's key steps the shared 1P speed
  EXPECT_FLOAT_EQ(options.speed1, 1.2f);
  EXPECT_FLOAT_EQ(options.speed2, 1.2f);
  playModifiers.bytes[kSpeedLockByte] = 1;
  TapKey(0x52);
  EXPECT_FLOAT_EQ(options.speed1, 1.2f);  // stage 0: locked
}

TEST_F(Controls, LanePressesAreRecordedOnlyInRecordMode) {
  Begin("#00011:00010000\n");
  RunTo(1100);
  Tap(1);
  EXPECT_TRUE(recorded.empty());
  playModifiers.bytes[kReplayModeByte] = 1;
  Begin("#00011:00010000\n");
  RunTo(1100);
  Down(1);
  Frame();
  Frame();
  Frame();
  Up(1);
  Frame();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].code, 1);
  EXPECT_EQ(recorded[0].start, 1100u);
  EXPECT_EQ(recorded[0].end, 1103u);
  // A press still held when the play ends is recorded up to the end.
  Down(2);
  Frame();
  actionBindings[CursorCancel].codes[0] = kCancelKey;
  TapKey(kCancelKey);
  ASSERT_EQ(recorded.back().code, 2);
  EXPECT_EQ(recorded[recorded.size() - 2].code, 127 + CursorCancel);
}

TEST_F(Controls, SpKeyTurnsButtonsIntoPanelAndAutoplayKeys) {
  actionBindings[P1SpKey].codes[0] = 0x53;
  Begin("#00011:01\n");
  HeadlessKeyDown(0x53);
  Frame();
  Tap(2);  // BTN2 of 1P: that side's AUTOPLAY
  HeadlessKeyUp(0x53);
  Frame();
  EXPECT_EQ(playStats[kStatAutoplayMode], 1);
  EXPECT_EQ(playStats[kStatLaneAuto + 0], 1);
}

TEST_F(Controls, AccelatorRaisesTheTempoAtThirtyCombo) {
  playModifiers.bytes[kAccelatorByte] = 1;
  std::string notes;
  for (int m = 0; m < 2; ++m) {
    char line[64];
    std::snprintf(line, sizeof line, "#%03d11:01010101010101010101010101010101\n", m);
    notes += line;
  }
  Begin(notes);
  std::vector<uint32_t> ticks;
  for (const ChartEvent &e : chart->events) {
    if (e.kind == 1) ticks.push_back(static_cast<uint32_t>(e.position));
  }
  ASSERT_EQ(ticks.size(), 32u);
  for (size_t i = 0; i < 30; ++i) {
    RunTo(ticks[i]);
    Tap(1);
  }
  EXPECT_EQ(playStats[kStatCombo], 30);
  Frame();
  EXPECT_EQ(runningPlay.tempo, 11);
  EXPECT_EQ(runningPlay.comboTempoThreshold, 60);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
}

TEST_F(Controls, ScannerMovesTheJudgementLineWithThePosition) {
  playModifiers.bytes[kScanFlagsByte] = kScanScanner;
  Begin("#01211:01\n");
  RunTo(1000);
  const int32_t offset = LineOffset();
  EXPECT_GE(offset, 1000 / 32 - 1);
  EXPECT_LE(offset, 1000 / 32);
  RunTo(1000 + 32 * 280);  // past 300: the line turns back down
  EXPECT_NE(playModifiers.bytes[kScanFlagsByte] & kScanUpward, 0);
  EXPECT_LT(LineOffset(), 300);
  EXPECT_GT(LineOffset(), 250);
}

TEST_F(Controls, KidsChangesBothSpeedsAtMeasureStartsAndRecordsIt) {
  playModifiers.bytes[kKidsByte] = 1;
  playModifiers.bytes[kReplayModeByte] = 1;
  SeedGameRandom(7);
  Begin("#00311:01\n");
  RunTo(1030);  // measure 0 has started
  EXPECT_NE(options.speed1, 1.0f);
  EXPECT_FLOAT_EQ(options.speed1, options.speed2);
  ASSERT_FALSE(recorded.empty());
  for (const Recorded &r : recorded) EXPECT_TRUE(r.code >= 152 && r.code <= 155) << r.code;
}

TEST_F(Controls, NeurastheniaNarrowsTheWindowsAndUnranks) {
  playModifiers.bytes[kNeurastheniaByte] = 1;
  Begin("#00011:00010000\n");
  EXPECT_EQ(playStats[kStatWindow], 5);
  EXPECT_EQ(playStats[kStatWindow + 3], 40);
  EXPECT_NE(unrankedCounter, 0u);
  RunTo(1280 + 20);
  Tap(1);
  EXPECT_EQ(Count(kSo), 1);
}

TEST_F(Controls, WindowTitleNamesTheChart) {
  ASSERT_TRUE(CreateMainWindow("kvo", WindowPlacement{}));
  Begin("#00011:01\n");
  EXPECT_EQ(MainWindowTitle(), "[G] A : T ... kvo");
  DestroyMainWindow();
  ReleaseMainWindow();
}

TEST_F(Controls, BackgroundFromTheStageFileOrSwitchedOff) {
  options.background = 1;
  options.bgaStyle = 1;
  Begin("#00011:01\n");
  // Neither the chart nor the (absent) skin has a picture: the option goes off.
  EXPECT_EQ(options.background, 0);
  EXPECT_EQ(backgroundId, 0);
  options.background = 1;
  const std::string picture = dir + "stage.bmp";
  ASSERT_EQ(std::system(("convert -size 64x48 xc:red BMP3:" + picture + " 2>/dev/null").c_str()), 0);
  Begin("#STAGEFILE stage.bmp\n#00011:01\n");
  EXPECT_EQ(options.background, 1);
  EXPECT_EQ(backgroundId, 999);
  ASSERT_NE(BackgroundSurface, nullptr);
  ReleaseSurface(BackgroundSurface);
  backgroundId = 0;
}

TEST_F(Controls, SecondPlayerScratchMovesTheNextEndlessSongToTheEnd) {
  actionBindings[P2Scratch].codes[0] = 0x54;
  endlessList.assign(3, SongHeader{});
  for (int i = 0; i < 3; ++i) std::snprintf(endlessList[i].title.data(), 256, "song %d", i);
  endlessPosition = 1;
  Begin("#00011:01\n", kStateEndlessPlay);
  TapKey(0x54);
  EXPECT_STREQ(endlessList[1].title.data(), "song 2");
  EXPECT_STREQ(endlessList[2].title.data(), "song 1");
  EXPECT_STREQ(endlessList[0].title.data(), "song 0");
  endlessList.clear();
  endlessPosition = 0;
}

TEST_F(Controls, TempoStopsWhereAKeySoundWouldLeaveItsFrequencyRange) {
  actionBindings[TempoUp].codes[0] = 0x55;
  Begin("#00311:01\n");
  ASSERT_EQ(soundSlots[1].sampleRate, kRate);
  for (int i = 0; i < 15; ++i) TapKey(0x55);
  EXPECT_EQ(runningPlay.tempo, 20);  // 48000 Hz x 2.1 would pass 100000 Hz
  FreeSound(1);
  for (int i = 0; i < 5; ++i) TapKey(0x55);
  EXPECT_EQ(runningPlay.tempo, 22);  // no loaded slot: up to the top
}

TEST_F(Controls, MovingShiftsTheLaneGroupsBackAndForth) {
  playModifiers.bytes[kScanFlagsByte] = kScanMoving;
  Begin("#00311:01\n");
  const int32_t width = 592 - (runningPlay.layout.right1 - runningPlay.layout.left1);
  std::vector<int32_t> shifts;
  while (Playing() && runningPlay.playPosition < 4000) {
    Frame();
    shifts.push_back(runningPlay.layout.shift1);
    EXPECT_EQ(runningPlay.layout.shift2, -runningPlay.layout.shift1);
  }
  const auto [low, high] = std::minmax_element(shifts.begin(), shifts.end());
  EXPECT_EQ(*low, 0);
  EXPECT_GE(*high, width - 2);
  EXPECT_LE(*high, width + 1);
  EXPECT_LT(shifts.back(), *high);  // on its way back
}

TEST_F(Controls, FiveKeysLeaveTheLastTwoColumnsAutomatic) {
  options.keyStyle = 0;
  Begin("#00011:01\n#00018:01\n");
  EXPECT_EQ(runningPlay.keyCount, 5);
  for (int lane : {6, 7, 14, 15}) EXPECT_EQ(playStats[kStatLaneAuto + lane], 1) << lane;
  for (int lane = 8; lane < 16; ++lane) EXPECT_EQ(playStats[kStatLaneAuto + lane], 1) << lane;
  EXPECT_EQ(playStats[kStatLaneAuto + 5], 0);
  EXPECT_EQ(runningPlay.twoGroups, 0);
  RunToEnd();
  EXPECT_EQ(Count(kMiss), 1);  // lane 1 only; lane 6 was played for the player
}

}  // namespace
}  // namespace playtest
