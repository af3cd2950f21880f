// The calibration screen measures taps at the moments the input layer latched
// them against the moments the clicks were due, so scripted taps at a known
// offset read back within 1 ms whatever the frame length; its click is in the
// mix at those moments; SELECT takes the mean as the judge offset (or the
// working display offset) and writes kvo.ini, CANCEL changes nothing; the
// shell enters the screen from the TIMING page and comes back to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "config_fixture.h"
#include "platform/headless/audio_headless.h"

namespace configtest {
namespace {

constexpr int kZ = 44, kS = 31;  // 1P button 1 and 2
constexpr int kTimingPage = 4;
constexpr int kJudgeCalibrationItem = 7, kDisplayCalibrationItem = 8;

class CalibrationTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    judgeOffsetMs = displayOffsetMs = 0;
  }
  void TearDown() override {
    judgeOffsetMs = displayOffsetMs = 0;
    ConfigTest::TearDown();
  }
  CalibrationResult Tick(uint32_t ms) {
    HeadlessAdvanceClock(ms);
    const CalibrationResult r = CalibrationTick();
    CalibrationDraw();
    return r;
  }
  CalibrationResult PressKey(int code) {
    HeadlessKeyDown(code);
    const CalibrationResult r = Tick(16);
    HeadlessKeyUp(code);
    return r == CalibrationResult::Leave ? r : Tick(16);
  }
  // The screen opened and its first tick run: the clicks' start is set.
  void Open(CalibrationMode mode) {
    OpenDevices();
    OpenCalibration(mode);
    Tick(16);
    ASSERT_EQ(calibration.firstClick, HeadlessClockNow() + kClickLeadInMs);
  }
  // Taps click k at its moment + offsets[k % n] (held 40 ms, from alternating
  // keys) and runs 17 ms frames, which fall on no click, until measured.
  void TapAll(const std::vector<int32_t> &offsets) {
    const uint32_t first = calibration.firstClick;
    for (int k = 0; k < kCalibrationTaps; ++k) {
      const uint32_t at = first + static_cast<uint32_t>(k * kClickIntervalMs + offsets[k % offsets.size()]);
      const int key = k % 2 ? kS : kZ;
      HeadlessScheduleKey(at, key, true);
      HeadlessScheduleKey(at + 40, key, false);
    }
    for (int frame = 0; frame < 2000 && calibration.phase == kCalibrationTapping; ++frame) Tick(17);
    ASSERT_EQ(calibration.phase, kCalibrationMeasured);
  }
};

TEST(CalibrationRules, TapErrorIsAgainstTheNearestClick) {
  struct Case {
    int32_t since;  // press minus the first click, ms
    bool counted;
    int32_t error;
  } cases[] = {{-251, false, 0}, {-250, true, -250}, {-25, true, -25}, {0, true, 0},    {249, true, 249},
               {250, true, -250}, {512, true, 12},   {988, true, -12}, {15500, true, 0}};
  const uint32_t first = 0xFFFFFF00u;  // the clock wraps between first click and press
  for (const Case &c : cases) {
    int32_t error = 12345;
    EXPECT_EQ(TapError(first, first + static_cast<uint32_t>(c.since), error), c.counted) << c.since;
    if (c.counted) {
      EXPECT_EQ(error, c.error) << c.since;
    }
  }
  double mean = 0, spread = 0;
  const int32_t errors[4] = {8, 14, 18, 8};  // mean 12, deviations -4 2 6 -4
  ErrorStatistics(errors, 4, mean, spread);
  EXPECT_DOUBLE_EQ(mean, 12.0);
  EXPECT_NEAR(spread, std::sqrt(18.0), 1e-9);
  EXPECT_EQ(OfferedOffset(-24.5), -25);
  EXPECT_EQ(OfferedOffset(12.4), 12);
  EXPECT_EQ(OfferedOffset(140.0), 99);
  EXPECT_EQ(OfferedOffset(-140.0), -99);
}

TEST_F(CalibrationTest, ScriptedTapsReadBackWithinOneMillisecond) {
  struct Case {
    int32_t mean;
    std::vector<int32_t> jitter;
    double spread;
  } cases[] = {{12, {-4, 2, 6, -4}, std::sqrt(18.0)}, {-25, {3, -3}, 3.0}, {-25, {0}, 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mean);
    ResetInputState();
    HeadlessResetInput();
    Open(CalibrationMode::Judge);
    std::vector<int32_t> offsets;
    for (int32_t j : c.jitter) offsets.push_back(c.mean + j);
    TapAll(offsets);
    EXPECT_EQ(calibration.taps, kCalibrationTaps);
    EXPECT_NEAR(calibration.meanMs, c.mean, 1.0);
    EXPECT_NEAR(calibration.spreadMs, c.spread, 0.01);
    EXPECT_EQ(calibration.errors[0], offsets[0]);
    const std::string png = Screenshot(c.mean > 0 ? "calibration_late" : "calibration_early");
    EXPECT_FALSE(png.empty());
  }
}

TEST_F(CalibrationTest, TapsBeforeTheFirstClickAndAfterTheLastDoNotCount) {
  Open(CalibrationMode::Judge);
  const uint32_t first = calibration.firstClick;
  HeadlessScheduleKey(first - 400, kZ, true);  // too early for click 0
  HeadlessScheduleKey(first - 380, kZ, false);
  for (int i = 0; i < 10; ++i) Tick(17);
  EXPECT_EQ(calibration.taps, 0);
  TapAll({5});
  EXPECT_NEAR(calibration.meanMs, 5.0, 1e-9);
  // The measured screen takes no more taps.
  HeadlessScheduleKey(HeadlessClockNow() + 5, kZ, true);
  for (int i = 0; i < 5; ++i) Tick(17);
  EXPECT_EQ(calibration.taps, kCalibrationTaps);
  EXPECT_EQ(calibration.phase, kCalibrationMeasured);
}

TEST_F(CalibrationTest, TheClickSoundsAtItsMoment) {
  HeadlessSetNoSoundDevice(false);
  ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
  auto click = std::make_shared<SoundBuffer>();
  click->channels = 1;
  click->data.assign(2 * 441, 0);
  for (size_t i = 1; i < click->data.size(); i += 2) click->data[i] = 0x40;  // 10 ms at 0x4000
  InstallSound(RESULT_KEY, "click.wav", click);
  auto loud = [] {
    int peak = 0;
    for (int16_t v : HeadlessPullSound(64)) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak > 1000;
  };
  Open(CalibrationMode::Judge);
  const uint32_t first = calibration.firstClick;
  for (int click = 0; click < 3; ++click) {
    const uint32_t at = first + static_cast<uint32_t>(click * kClickIntervalMs);
    HeadlessSetClock(at - 1);
    CalibrationTick();
    EXPECT_FALSE(loud()) << "click " << click << " before its moment";
    EXPECT_EQ(calibration.clicksStarted, click);
    HeadlessSetClock(at);
    CalibrationTick();
    EXPECT_TRUE(loud()) << "click " << click << " at its moment";
    HeadlessPullSound(44100 / 100);  // the rest of the click
  }
  // After a stall the missed clicks are skipped, not played at once.
  HeadlessSetClock(first + 10 * kClickIntervalMs + 3);
  CalibrationTick();
  EXPECT_EQ(calibration.clicksStarted, 11);
  CloseSoundDevice();
}

TEST_F(CalibrationTest, SelectTakesTheMeanAsTheJudgeOffsetAndWritesIt) {
  Open(CalibrationMode::Judge);
  TapAll({-26, -24});  // mean -25
  EXPECT_EQ(PressKey(kEnter), CalibrationResult::Leave);
  EXPECT_EQ(judgeOffsetMs, -25);
  EXPECT_NE(Settings().find("JUDGEOFFSET=-25"), std::string::npos) << Settings();
  EXPECT_EQ(displayOffsetMs, 0);

  // CANCEL after measuring leaves the offset as it was.
  Open(CalibrationMode::Judge);
  TapAll({40});
  EXPECT_EQ(PressKey(kEscape), CalibrationResult::Leave);
  EXPECT_EQ(judgeOffsetMs, -25);
  EXPECT_NE(Settings().find("JUDGEOFFSET=-25"), std::string::npos);
}

TEST_F(CalibrationTest, DisplayModeFlashesTheBarAtTheClickMovedByTheOffset) {
  displayOffsetMs = -3;
  Open(CalibrationMode::Display);
  EXPECT_EQ(calibration.phase, kCalibrationDisplay);
  EXPECT_EQ(calibration.displayOffset, -3);
  for (int i = 0; i < 8; ++i) PressKey(kUp);
  PressKey(kDown);
  EXPECT_EQ(calibration.displayOffset, 4);
  const uint32_t click = calibration.firstClick + 3 * kClickIntervalMs;
  struct Case {
    int32_t at;  // ms after the click
    bool lit;
  } cases[] = {{3, false}, {4, true}, {4 + kFlashMs - 1, true}, {4 + kFlashMs, false}};
  for (const Case &c : cases) {
    HeadlessSetClock(click + static_cast<uint32_t>(c.at));
    CalibrationTick();
    EXPECT_EQ(calibration.flashLit, c.lit) << c.at;
  }
  HeadlessSetClock(click + 50);
  CalibrationTick();
  CalibrationDraw();
  Screenshot("calibration_display_lit");
  // A held key repeats after a pause, and the offset stays within 99.
  HeadlessKeyDown(kUp);
  Tick(16);
  EXPECT_EQ(calibration.displayOffset, 5);
  for (int i = 0; i < 20; ++i) Tick(16);  // 336 ms: no repeat yet
  EXPECT_EQ(calibration.displayOffset, 5);
  for (int i = 0; i < 400; ++i) Tick(16);
  HeadlessKeyUp(kUp);
  Tick(16);
  EXPECT_EQ(calibration.displayOffset, 99);
  for (int i = 0; i < 94; ++i) PressKey(kDown);
  EXPECT_EQ(PressKey(kEnter), CalibrationResult::Leave);
  EXPECT_EQ(displayOffsetMs, 5);
  EXPECT_NE(Settings().find("DISPLAYOFFSET=5"), std::string::npos) << Settings();
  EXPECT_EQ(judgeOffsetMs, 0);
}

TEST_F(CalibrationTest, TheShellEntersFromTheTimingPageAndComesBack) {
  OpenDevices();
  appState = kStateConfig;
  stateEntered = false;
  RunStateAction(kStateConfig);
  auto press = [](int code) {
    HeadlessKeyDown(code);
    HeadlessAdvanceClock(16);
    RunStateAction(appState);
    HeadlessKeyUp(code);
    HeadlessAdvanceClock(16);
    RunStateAction(appState);
  };
  for (int i = 0; i < kTimingPage; ++i) press(kRight);
  for (int i = 0; i < kDisplayCalibrationItem; ++i) press(kDown);
  ASSERT_STREQ(configPages[kTimingPage].items[kDisplayCalibrationItem].name, "DISPLAY CALIBRATION");
  HeadlessKeyDown(kEnter);
  RunStateAction(kStateConfig);
  HeadlessKeyUp(kEnter);
  EXPECT_EQ(appState, kStateCalibration);
  EXPECT_TRUE(stateEntered);
  EXPECT_EQ(calibration.mode, CalibrationMode::Display);
  stateEntered = false;
  press(kUp);
  EXPECT_EQ(calibration.displayOffset, 1);
  HeadlessKeyDown(kEscape);
  RunStateAction(kStateCalibration);
  HeadlessKeyUp(kEscape);
  EXPECT_EQ(appState, kStateConfig);
  EXPECT_EQ(displayOffsetMs, 0) << "left without SELECT";
  // Back on the same page and item; the other entry opens the judge mode.
  stateEntered = false;
  RunStateAction(kStateConfig);
  EXPECT_EQ(configState.phase, kConfigRunning);
  EXPECT_EQ(configState.page, kTimingPage);
  press(kUp);
  EXPECT_EQ(configState.cursor[kTimingPage], kJudgeCalibrationItem);
  HeadlessKeyDown(kEnter);
  RunStateAction(kStateConfig);
  HeadlessKeyUp(kEnter);
  EXPECT_EQ(appState, kStateCalibration);
  EXPECT_EQ(calibration.mode, CalibrationMode::Judge);
  stateEntered = false;
  appState = 0;
}

}  // namespace
}  // namespace configtest
