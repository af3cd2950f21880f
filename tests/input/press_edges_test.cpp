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

// A screen that asks for a key only now and then (a repeat window, a gate)
// still gets each tap once, however many polls went by unasked; a held query
// reads the key as it is.
TEST_F(PressEdges, ATapWaitsUnaskedUntilAQueryTakesIt) {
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
    HeadlessAdvanceClock(1);
    c.down();
    PollInput();
    HeadlessAdvanceClock(5);
    c.up();
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_FALSE(ActionDown(c.action, true)) << c.name << ": let go, so not held";
    EXPECT_TRUE(ActionDown(c.action, false)) << c.name;
    EXPECT_FALSE(ActionDown(c.action, false)) << c.name << " counts once";
    Frame();
    EXPECT_FALSE(ActionDown(c.action, false)) << c.name << " counts once";
  }
}

TEST_F(PressEdges, PressedOrHeldTakesATapOnceAndAHeldKeyEveryTime) {
  actionBindings[CursorUp].codes[0] = kZ;
  ASSERT_TRUE(OpenInput());
  PollInput();
  HeadlessKeyDown(kZ);
  Frame();
  HeadlessKeyUp(kZ);
  Frame();
  Frame();
  EXPECT_TRUE(ActionPressedOrHeld(CursorUp));
  EXPECT_FALSE(ActionPressedOrHeld(CursorUp));
  HeadlessKeyDown(kZ);
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_TRUE(ActionPressedOrHeld(CursorUp)) << i;
  }
  // The press was taken while held: letting go leaves nothing behind.
  HeadlessKeyUp(kZ);
  Frame();
  EXPECT_FALSE(ActionPressedOrHeld(CursorUp));
}

// Presses nobody took are dropped when a screen hands over, and a forced
// state (autoplay, replays) leaves no live press beside it.
TEST_F(PressEdges, DroppedAndForcedCodesLoseTheirWaitingTap) {
  actionBindings[CursorCancel].codes[0] = kZ;
  ASSERT_TRUE(OpenInput());
  PollInput();
  struct Case {
    const char *name;
    void (*after)();
  } cases[] = {
      {"dropped", [] { DropUnseenPresses(); }},
      {"forced up", [] { ForceAction(CursorCancel, false); }},
  };
  for (const Case &c : cases) {
    HeadlessKeyDown(kZ);
    Frame();
    HeadlessKeyUp(kZ);
    Frame();
    c.after();
    Frame();
    EXPECT_FALSE(ActionDown(CursorCancel, false)) << c.name;
  }
}

// While binding 0 is held, a tap of binding 1 is not a new press, neither
// then nor once binding 0 is let go.
TEST_F(PressEdges, ATapOfALaterBindingUnderAHeldOneIsNotKeptForLater) {
  constexpr int kX = 45;
  actionBindings[CursorSelect].codes[0] = kZ;
  actionBindings[CursorSelect].codes[1] = kX;
  ASSERT_TRUE(OpenInput());
  HeadlessKeyDown(kZ);
  Frame();
  EXPECT_TRUE(ActionDown(CursorSelect, false));
  HeadlessKeyDown(kX);
  Frame();
  HeadlessKeyUp(kX);
  EXPECT_FALSE(ActionDown(CursorSelect, false));
  Frame();
  HeadlessKeyUp(kZ);
  Frame();
  EXPECT_FALSE(ActionDown(CursorSelect, false));
}

}  // namespace
