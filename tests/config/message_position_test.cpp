// The message-position screen moves the judgement word and the two combo
// sizes in steps of 10 between 40 and 400 while a cursor key is held (at most
// one step in 30 ms), resets an item to its stored place or all three to the
// defaults, keeps the change only when the screen is left, and the play draws
// the judgement word at the position set.
#include "app/state_machine.h"
#include "config_fixture.h"
#include "play/play.h"
#include "play/screen_draw.h"

namespace configtest {
namespace {

class MessagePositionTest : public ConfigTest {
 protected:
  void OpenPositions() {
    Enter();
    GoTo(1, 2);
    Press(kEnter);
    ASSERT_EQ(configState.phase, kConfigPositions);
  }
  // Holds `key` for `frames` frames of `ms` each.
  void Hold(int key, int frames, uint32_t ms) {
    HeadlessKeyDown(key);
    for (int i = 0; i < frames; ++i) Frame(ms);
    HeadlessKeyUp(key);
    Frame(ms);
  }
};

TEST_F(MessagePositionTest, HeldKeysStepEvery30MsWithinTheRange) {
  OpenPositions();
  EXPECT_EQ(messagePosition.working, kDefaultMessagePositions);
  Press(kEnter);  // adjust JUDGEMENT
  ASSERT_TRUE(messagePosition.adjusting);
  // 10 ms frames: a step every third frame.
  Hold(kUp, 9, 10);
  EXPECT_EQ(messagePosition.working[0], 300);
  Hold(kUp, 200, 30);
  EXPECT_EQ(messagePosition.working[0], 40) << "not below 40";
  Hold(kDown, 200, 30);
  EXPECT_EQ(messagePosition.working[0], 400) << "not above 400";
  EXPECT_EQ(messagePositions, kDefaultMessagePositions) << "stored only on leaving";
  Press(kEnter);  // decide
  EXPECT_FALSE(messagePosition.adjusting);
  Press(kEscape);
  EXPECT_EQ(configState.phase, kConfigRunning);
  EXPECT_EQ(messagePositions[0], 400);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_NE(Settings().find("[POSITION]\n1=40\n2=14\n3=25\n"), std::string::npos) << Settings();
}

TEST_F(MessagePositionTest, CancelResetsTheItemAndDefaultResetsAll) {
  messagePositions = {100, 200, 300};
  OpenPositions();
  Press(kDown);  // COMBO (BIG)
  Press(kEnter);
  Hold(kDown, 3, 40);
  EXPECT_EQ(messagePosition.working[1], 230);
  Press(kEscape);
  EXPECT_EQ(messagePosition.working[1], 200) << "back to the stored position";
  EXPECT_TRUE(messagePosition.adjusting);
  Press(kEnter);
  Press(kDown);
  Press(kDown);  // DEFAULT
  Press(kEnter);
  EXPECT_EQ(messagePosition.working, kDefaultMessagePositions);
  EXPECT_FALSE(messagePosition.adjusting);
  Press(kDown);
  EXPECT_EQ(messagePosition.item, 0) << "the menu wraps";
  Press(kUp);
  EXPECT_EQ(messagePosition.item, 3);
  Press(kEscape);
  EXPECT_EQ(messagePositions, kDefaultMessagePositions);
}

TEST_F(MessagePositionTest, PreviewFollowsTheWorkingPositions) {
  OpenPositions();
  Press(kEnter);
  Hold(kUp, 5, 40);  // JUDGEMENT at 280
  ASSERT_EQ(messagePosition.working[0], 280);
  // The judgement word sits at x 180 from the working y.
  const skin::Rect r = skin::JudgeWordRect(0, 3);
  int same = 0, lit = 0;
  for (int dy = 0; dy < r.Height(); ++dy)
    for (int dx = 0; dx < r.Width(); ++dx) {
      const uint32_t want = FontSurface->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
      if (want == 0) continue;
      ++lit;
      same += (backBuffer->Pixel(180 + dx, 280 + dy) & 0xFFFFFF) == want;
    }
  ASSERT_GT(lit, 0);
  EXPECT_EQ(same, lit);
}

TEST_F(MessagePositionTest, PlayDrawsTheJudgementAtThePositionSet) {
  OpenPositions();
  Press(kEnter);
  Hold(kUp, 9, 40);  // 330 - 90
  Press(kEnter);
  Press(kEscape);
  ASSERT_EQ(messagePositions[0], 240);
  // A judged press on the play screen.
  PreparePictureSlots();
  playStats.fill(0);
  playStats[kStatClearThreshold] = 3000;
  options.playMode = 1;
  options.keyStyle = 1;
  runningPlay = PlayState{};
  runningPlay.keyCount = 7;
  runningPlay.layout.half = false;
  ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
  ResetPlayScreen();
  ApplyJudgement(runningPlay, 0, 0, 3, kYell, playStats);
  Candidates none{};
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  HeadlessAdvanceClock(110);  // the settled word
  FillSurface(backBuffer, 0);
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  const skin::Rect r = skin::JudgeWordRect(0, 3);
  int same = 0, lit = 0, litElsewhere = 0;
  for (int dy = 0; dy < r.Height(); ++dy)
    for (int dx = 0; dx < r.Width(); ++dx) {
      const uint32_t want = FontSurface->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
      if (want == 0) continue;
      ++lit;
      same += (backBuffer->Pixel(runningPlay.layout.judgeX + dx, 240 + dy) & 0xFFFFFF) == want;
      litElsewhere += (backBuffer->Pixel(runningPlay.layout.judgeX + dx, 330 + dy) & 0xFFFFFF) == want;
    }
  ReleasePictureSlots();
  ASSERT_GT(lit, 0);
  EXPECT_EQ(same, lit);
  EXPECT_LT(litElsewhere, lit / 2) << "not at the default place";
}

}  // namespace
}  // namespace configtest
