// The title screen on the headless backend with the manual clock: the wheel
// turns one item per 100 ms of held time with its sound, cancel turns it to
// the exit item or clears the hidden modifiers, select chooses the centre
// item, and the buttons switch the hidden modifiers.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "input/input.h"
#include "library/song_select.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/program.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "tap_frames.h"
#include "title/title.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }
int Centre() { return title.wheel[3]; }

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenScreen(false);
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    ASSERT_TRUE(OpenInput());
    AcquireInput(true);
    inputActive = true;
    appActive = true;
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    LoadSystemSounds();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(50000);
    playModifiers.bytes.fill(0);
    ResetTitle();
    TitleStart();
    backgroundId = 1;
  }
  void TearDown() override {
    HeadlessReleaseAllKeys();
    CloseInput();
    CloseSoundDevice();
    CloseScreen();
  }
  // One frame `ms` after the previous one; returns the tick's choice.
  TitleResult Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
    const TitleResult next = TitleTick();
    TitleDraw();
    return next;
  }
  // A key held for four frames (the wheel looks at cancel only 50 ms after
  // its last step), then released for one. Returns the first choice made.
  TitleResult Tap(int action) {
    HeadlessKeyDown(Key(action));
    TitleResult next = TitleResult::kChoosing;
    for (int i = 0; i < 4; ++i) {
      const TitleResult n = Frame();
      if (next == TitleResult::kChoosing) next = n;
    }
    HeadlessKeyUp(Key(action));
    Frame();
    return next;
  }
};

TEST_F(TitleTest, FirstTitleCentresSongSelectAndSelectEntersIt) {
  Frame();
  EXPECT_EQ(title.wheel[3], kItemSongSelect);
  EXPECT_EQ(Tap(CursorSelect), TitleResult::kSongSelect);
  EXPECT_TRUE(IsSoundPlaying(TITLE_ENTER));
}

TEST_F(TitleTest, HeldDownTurnsOneItemPerHundredMsWithTheMoveSoundEveryFrame) {
  Frame();
  HeadlessAdvanceClock(100);  // the wheel accepts a key 50 ms after its last step
  HeadlessKeyDown(Key(CursorDown));
  Frame(10);  // motion starts
  ASSERT_EQ(title.motion, 2);
  int frames = 0;
  while (title.motion == 2 && frames < 50) {
    StopSound(TITLE_MOVE);
    Frame(10);
    EXPECT_TRUE(IsSoundPlaying(TITLE_MOVE) || title.motion == 0) << "frame " << frames;
    ++frames;
  }
  // 101 ms of accumulated turning in steps of 10 ms.
  EXPECT_EQ(frames, 11);
  EXPECT_EQ(title.wheel[3], kItemCourseSelect);
  EXPECT_EQ(title.offset, 0);
  // Still held: after 50 ms of rest the wheel turns again.
  Frame(40);
  EXPECT_EQ(title.motion, 0);
  Frame(20);
  EXPECT_EQ(title.motion, 2);
  HeadlessKeyUp(Key(CursorDown));
  for (int i = 0; i < 20; ++i) Frame(10);
  EXPECT_EQ(title.wheel[3], kItemConfig);
  EXPECT_EQ(Tap(CursorSelect), TitleResult::kConfig);
}

TEST_F(TitleTest, UpTurnsTheOtherWay) {
  Frame(100);
  HeadlessKeyDown(Key(CursorUp));
  Frame(60);
  HeadlessKeyUp(Key(CursorUp));
  for (int i = 0; i < 12; ++i) Frame(10);
  EXPECT_EQ(title.wheel[3], kItemExit);
}

TEST_F(TitleTest, CancelTurnsToExitAndStopsThere) {
  Frame(100);
  EXPECT_EQ(Tap(CursorCancel), TitleResult::kChoosing);
  EXPECT_EQ(title.motion, 3);
  for (int i = 0; i < 100 && title.motion != 0; ++i) Frame(10);
  EXPECT_EQ(title.wheel[3], kItemExit);
  EXPECT_EQ(title.motion, 0);
  // A second cancel leaves the wheel where it is.
  Frame(100);
  Tap(CursorCancel);
  for (int i = 0; i < 30; ++i) Frame(10);
  EXPECT_EQ(title.wheel[3], kItemExit);
  EXPECT_EQ(title.offset, 0);
  EXPECT_EQ(Tap(CursorSelect), TitleResult::kExit);
}

TEST_F(TitleTest, CancelWithAModifierOnClearsThemAllAndDoesNotTurn) {
  Frame(100);
  playModifiers.bytes[kKillByte] = 2;
  playModifiers.bytes[kNeurastheniaByte] = 1;
  playModifiers.bytes[kAccelatorByte] = 1;
  Tap(CursorCancel);
  EXPECT_EQ(title.motion, 0);
  for (int b : kHiddenModifierBytes) EXPECT_EQ(playModifiers.bytes[b], 0) << "byte " << b;
  EXPECT_EQ(title.wheel[3], kItemSongSelect);
}

TEST_F(TitleTest, ButtonsSwitchTheHiddenModifiers) {
  Frame();
  struct Case {
    int button, byte;
    std::vector<int> values;  // after each press
  };
  const Case cases[] = {
      {P1Btn1, kKillByte, {2, 0}},         {P1Btn2, kDModeByte, {1, 2, 0}}, {P1Btn3, kBendByte, {1, 2, 0}},
      {P1Btn4, kKidsByte, {1, 0}},         {P1Btn5, kScanFlagsByte, {1, 2, 3, 0}},
      {P1Btn6, kDisframeByte, {1, 0}},
  };
  for (const Case &c : cases) {
    for (size_t i = 0; i < c.values.size(); ++i) {
      Tap(c.button);
      EXPECT_EQ(playModifiers.bytes[c.byte], c.values[i]) << "action " << c.button << " press " << i + 1;
    }
  }
  // Button 7: s-variation, neurasthenia, s-variation, neurasthenia.
  const int sv[] = {1, 1, 0, 0}, nv[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    Tap(P1Btn7);
    EXPECT_EQ(playModifiers.bytes[kScratchVariationByte], sv[i]) << "press " << i + 1;
    EXPECT_EQ(playModifiers.bytes[kNeurastheniaByte], nv[i]) << "press " << i + 1;
  }
  EXPECT_EQ(title.variationCounter, 0);
}

TEST_F(TitleTest, RightLeftSevenTimesMarksTheMiniGame) {
  Frame();
  playModifiers.bytes[kReplayModeByte] = 2;
  Tap(CursorLeft);  // out of turn: no step
  EXPECT_EQ(playModifiers.bytes[kMiniGameByte], 0);
  // Only the step that completes the mark asks for the title's music again.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Tap(i % 2 == 0 ? CursorRight : CursorLeft), i == 6 ? TitleResult::kRestartMusic : TitleResult::kChoosing)
        << "step " << i + 1;
  EXPECT_EQ(playModifiers.bytes[kMiniGameByte], 7);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], 0);
}

// A 5 ms tap at 1,000 frames a second, at every phase of the wheel's 50 ms
// look, is acted on once: the wheel turns one item, cancel clears the
// modifiers without also turning, select chooses once, each button switches
// its modifier one step, right makes one step of the hidden sequence.
TEST_F(TitleTest, FiveMillisecondTapsAtEveryPhaseOfTheWheelActOnce) {
  struct Case {
    int action;
    void (*before)();
    bool (*once)();  // after the tap and the wheel's motion
  };
  const Case cases[] = {
      {CursorUp, nullptr, [] { return Centre() == kItemExit; }},
      {CursorDown, nullptr, [] { return Centre() == kItemCourseSelect; }},
      {CursorCancel, [] { playModifiers.bytes[kKillByte] = 2; },
       [] { return playModifiers.bytes[kKillByte] == 0 && Centre() == kItemSongSelect; }},
      {P1Btn1, nullptr, [] { return playModifiers.bytes[kKillByte] == 2; }},
      {P1Btn2, nullptr, [] { return playModifiers.bytes[kDModeByte] == 1; }},
      {P1Btn3, nullptr, [] { return playModifiers.bytes[kBendByte] == 1; }},
      {P1Btn4, nullptr, [] { return playModifiers.bytes[kKidsByte] == 1; }},
      {P1Btn5, nullptr, [] { return playModifiers.bytes[kScanFlagsByte] == 1; }},
      {P1Btn6, nullptr, [] { return playModifiers.bytes[kDisframeByte] == 1; }},
      {P1Btn7, nullptr, [] { return playModifiers.bytes[kScratchVariationByte] == 1; }},
      {CursorRight, nullptr, [] { return playModifiers.bytes[kMiniGameByte] == 1; }},
      {CursorSelect, nullptr, [] { return true; }},  // counted below
  };
  for (const Case &c : cases) {
    for (uint32_t phase = 0; phase < 56; phase += 4) {
      playModifiers.bytes.fill(0);
      ResetTitle();
      TitleStart();
      if (c.before) c.before();
      // Some rest first: the wheel looks at its keys every 51 ms from here on.
      for (int i = 0; i < 120; ++i) {
        HeadlessAdvanceClock(1);
        TitleTick();
      }
      int choices = 0;
      TapAndRun(Key(c.action), phase, 400, [&] { choices += TitleTick() != TitleResult::kChoosing; });
      EXPECT_TRUE(c.once()) << "action " << c.action << " phase " << phase;
      EXPECT_EQ(title.motion, 0) << "action " << c.action << " phase " << phase;
      EXPECT_EQ(choices, c.action == CursorSelect ? 1 : 0) << "action " << c.action << " phase " << phase;
    }
  }
}

// A tap while the wheel still turns from the one before is not lost either.
TEST_F(TitleTest, ATapDuringTheTurnTurnsOnceMoreAfterIt) {
  Frame(100);
  TapAndRun(Key(CursorDown), 0, 60, [] { TitleTick(); });
  ASSERT_EQ(title.motion, 2);
  TapAndRun(Key(CursorDown), 20, 500, [] { TitleTick(); });
  EXPECT_EQ(title.wheel[3], kItemConfig);
  EXPECT_EQ(title.motion, 0);
}

// Rows of the back buffer that hold anything brighter than the background.
bool RowHasText(int y, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    const uint32_t p = backBuffer->Pixel(x, y);
    if (((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0) return true;
  }
  return false;
}

TEST_F(TitleTest, ScreenshotWheelLogoTextsAndJoystickLines) {
  CloseInput();
  HeadlessSetJoystickCount(3);
  ASSERT_TRUE(OpenInput());
  AcquireInput(true);
  ASSERT_EQ(joystickCount, 3);
  playModifiers.bytes[kKillByte] = 2;
  Frame();
  SaveScreenshot("title");
  // The centre item stands at (130, 170): its picture's pixels are there.
  const skin::Rect item = skin::MenuItemRect(kItemSongSelect);
  int same = 0, painted = 0;
  for (int y = 0; y < item.Height(); y += 3) {
    for (int x = 60; x < 340; x += 3) {  // clear of the arrows
      const uint32_t src = SelectSurface->Pixel(item.left + x, item.top + y) & 0xFFFFFF;
      if (src == 0) continue;
      ++painted;
      if ((backBuffer->Pixel(130 + x, 170 + y) & 0xFFFFFF) == src) ++same;
    }
  }
  ASSERT_GT(painted, 100);
  EXPECT_EQ(same, painted);
  // The logo at (5, 5).
  const skin::Rect logo = skin::TitleLogoRect();
  int logoSame = 0, logoPainted = 0;
  for (int y = 0; y < logo.Height(); ++y) {
    for (int x = 0; x < logo.Width(); ++x) {
      const uint32_t src = SelectSurface->Pixel(logo.left + x, logo.top + y) & 0xFFFFFF;
      if (src == 0) continue;
      ++logoPainted;
      if ((backBuffer->Pixel(5 + x, 5 + y) & 0xFFFFFF) == src) ++logoSame;
    }
  }
  ASSERT_GT(logoPainted, 50);
  EXPECT_EQ(logoSame, logoPainted);
  // Joystick lines start at y 433, 447 and 461; nothing above them.
  for (int y : {433, 447, 461}) {
    bool any = false;
    for (int dy = 0; dy < 12; ++dy) any = any || RowHasText(y + dy, 5, 200);
    EXPECT_TRUE(any) << "line at " << y;
  }
  for (int y = 400; y < 433; ++y) EXPECT_FALSE(RowHasText(y, 5, 120)) << y;
  // The version text ends at x 635 on the first row of texts.
  bool version = false;
  for (int y = 5; y < 17; ++y) version = version || RowHasText(y, 516, 590);
  EXPECT_TRUE(version);
  CloseInput();
  HeadlessSetJoystickCount(0);
}

}  // namespace
