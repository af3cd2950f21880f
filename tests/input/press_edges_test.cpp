// Presses shorter than a frame are never lost and keep their own moment: a
// key, joystick button or MIDI note that goes down and up again between two
// polls reads as one new press at the next poll, and ActionPressTime gives
// the moment the device reported it (clamped to the span since the poll
// before, for a press the device gave no moment for).
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/input.h"

namespace {

constexpr int kZ = 44;

class PressEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    for (auto &b : actionBindings) b.codes.fill(0), b.lastBinding = 0;
    appActive = true;
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(10000);
  }
  void TearDown() override {
    CloseInput();
    HeadlessResetInput();
    HeadlessSetClockReadStep(1);
  }
  // One frame at 30 frames a second: the clock moves, then the poll.
  void Frame() {
    HeadlessAdvanceClock(33);
    PollInput();
  }
};

TEST_F(PressEdges, FiveMillisecondTapsAtThirtyFramesASecondAreNeverLost) {
  actionBindings[P1Btn1].codes[0] = kZ;
  ASSERT_TRUE(OpenInput());
  PollInput();
  // Taps of 5 ms at every phase of the 33 ms frame.
  int pressed = 0, taps = 0;
  std::vector<uint32_t> want, got;
  for (uint32_t start = 10010; start < 10010 + 33 * 40; start += 37, ++taps) {
    HeadlessScheduleKey(start, kZ, true);
    HeadlessScheduleKey(start + 5, kZ, false);
    want.push_back(start);
  }
  for (int frame = 0; frame < 50; ++frame) {
    Frame();
    if (ActionDown(P1Btn1, false)) {
      ++pressed;
      got.push_back(ActionPressTime(P1Btn1));
    }
  }
  // Two taps within one frame are one press; every frame with a tap counts
  // one, also right after a frame with a tap (whose release no poll saw).
  int framesWithTaps = 0;
  for (uint32_t at = 10000; at < 10000 + 33 * 50; at += 33) {
    bool any = false;
    for (uint32_t t : want) any |= t > at && t <= at + 33;
    framesWithTaps += any;
  }
  EXPECT_EQ(pressed, framesWithTaps);
  EXPECT_GT(pressed, 30);
  // Each press keeps the moment of the latest tap before its poll.
  for (uint32_t t : got) EXPECT_NE(std::find(want.begin(), want.end(), t), want.end()) << t;
}

TEST_F(PressEdges, EveryDeviceLatchesATapBetweenPolls) {
  HeadlessSetJoystickCount(1);
  HeadlessSetMidiDeviceCount(1);
  actionBindings[P1Btn1].codes[0] = kZ;
  actionBindings[P1Btn2].codes[0] = JoystickCode(1, 3);
  actionBindings[P1Btn3].codes[0] = MidiCode(0, 60);
  ASSERT_TRUE(OpenInput());
  PollInput();
  struct Case {
    const char *name;
    int action;
    void (*down)();
    void (*up)();
  } cases[] = {
      {"key", P1Btn1, [] { HeadlessKeyDown(kZ); }, [] { HeadlessKeyUp(kZ); }},
      {"button", P1Btn2, [] { HeadlessSetJoystickButton(0, 3, true); },
       [] { HeadlessSetJoystickButton(0, 3, false); }},
      {"note", P1Btn3, [] { HeadlessMidiBytes(0, 0x90, 60, 100); }, [] { HeadlessMidiBytes(0, 0x80, 60, 0); }},
  };
  for (const Case &c : cases) {
    HeadlessAdvanceClock(10);
    const uint32_t at = HeadlessClockNow();
    c.down();
    HeadlessAdvanceClock(4);
    c.up();
    HeadlessAdvanceClock(19);
    PollInput();
    EXPECT_TRUE(ActionDown(c.action, false)) << c.name;
    EXPECT_EQ(ActionPressTime(c.action), at) << c.name;
    PollInput();
    EXPECT_FALSE(ActionDown(c.action, true)) << c.name << " counts once";
  }
}

TEST_F(PressEdges, AMomentOutsideThePollSpanIsClampedToIt) {
  actionBindings[P1Btn1].codes[0] = kZ;
  ASSERT_TRUE(OpenInput());
  PollInput();
  Frame();
  const uint32_t before = HeadlessClockNow();
  // Forced presses (autoplay, replays) have no device moment.
  ForceAction(P1Btn1, true);
  EXPECT_TRUE(ActionDown(P1Btn1, false));
  EXPECT_EQ(ActionPressTime(P1Btn1), before);
}

}  // namespace
