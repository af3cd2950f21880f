// Quick taps on the configuration screens: a key down for 5 ms at 1,000
// frames a second is acted on once by the page list, a number being adjusted,
// the key-definition list and the message-position screen (whose held keys
// step at most once in 30 ms), and a key one page left untaken never acts on
// the page opened after it.
#include <functional>
#include <vector>

#include "../screen/tap_frames.h"
#include "config_fixture.h"

namespace configtest {
namespace {

constexpr int kTiming = 4;

class QuickTaps : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    judgeOffsetMs = 0;
  }
  void TearDown() override {
    judgeOffsetMs = 0;
    ConfigTest::TearDown();
  }
  // Frames of the screen alone, without drawing; none once it was left.
  void Tap(int key, int frames = 300) {
    TapAndRun(key, 0, frames, [this] {
      if (left == 0) left += ConfigTick() == ConfigResult::Leave;
    });
  }
  void Rest(int frames) {
    for (int i = 0; i < frames; ++i) {
      HeadlessAdvanceClock(1);
      ConfigTick();
    }
  }
  // The screen entered anew and brought to `page` and `item`.
  void Open(int page, int item) {
    ResetConfigScreen();
    left = 0;
    Rest(2);
    ASSERT_EQ(configState.phase, kConfigRunning);
    for (int i = 0; i < page; ++i) Tap(kRight, 20);
    for (int i = 0; i < item; ++i) Tap(kDown, 20);
    ASSERT_EQ(configState.page, page);
    ASSERT_EQ(configState.cursor[page], item);
  }
  int left = 0;
};

struct TapCase {
  const char *name;
  int key;
  std::function<bool()> once;
};

TEST_F(QuickTaps, ThePageListActsOnEachTapOnce) {
  OpenDevices();
  const int gameStyle = options.gameStyle;
  const std::vector<TapCase> cases = {
      {"right", kRight, [] { return configState.page == 1; }},
      {"left", kLeft, [] { return configState.page == kConfigPages - 1; }},
      {"down", kDown, [] { return configState.cursor[0] == 1; }},
      {"up", kUp, [] { return configState.cursor[0] == configPages[0].count - 1; }},
      {"select", kEnter, [&] { return options.gameStyle == (gameStyle + 1) % 3; }},
      {"cancel", kEscape, [this] { return left == 1; }},
  };
  for (const TapCase &c : cases) {
    options.gameStyle = static_cast<int8_t>(gameStyle);
    Open(0, 0);
    Tap(c.key);
    EXPECT_TRUE(c.once()) << c.name;
    if (c.key != kEscape) {
      EXPECT_EQ(left, 0) << c.name;
    }
  }
}

TEST_F(QuickTaps, ANumberBeingAdjustedStepsOncePerTap) {
  OpenDevices();
  const std::vector<TapCase> cases = {
      {"up", kUp, [] { return judgeOffsetMs == 1 && configState.adjusting; }},
      {"right", kRight, [] { return judgeOffsetMs == 1 && configState.adjusting; }},
      {"down", kDown, [] { return judgeOffsetMs == -1 && configState.adjusting; }},
      {"left", kLeft, [] { return judgeOffsetMs == -1 && configState.adjusting; }},
      {"select keeps", kEnter, [] { return judgeOffsetMs == 0 && !configState.adjusting; }},
      // Once more would also leave the screen.
      {"cancel puts back", kEscape, [this] { return judgeOffsetMs == 0 && !configState.adjusting && left == 0; }},
  };
  for (const TapCase &c : cases) {
    judgeOffsetMs = 0;
    Open(kTiming, 0);
    Tap(kEnter, 20);
    ASSERT_TRUE(configState.adjusting);
    Tap(c.key);
    EXPECT_TRUE(c.once()) << c.name << ": " << judgeOffsetMs;
  }
}

TEST_F(QuickTaps, TheKeyDefinitionListActsOnEachTapOnce) {
  OpenDevices();
  const std::vector<TapCase> cases = {
      {"down", kDown, [] { return keyDefine.cursor[0] == 1; }},
      {"up", kUp, [] { return keyDefine.cursor[0] == keyPages[0].count - 1; }},
      {"right", kRight, [] { return keyDefine.page == 1; }},
      {"left", kLeft, [] { return keyDefine.page == kKeyPages - 1; }},
      {"select", kEnter, [] { return keyDefine.editing; }},
      {"cancel", kEscape, [this] { return configState.phase == kConfigRunning && left == 0; }},
  };
  for (const TapCase &c : cases) {
    Open(0, 7);
    Tap(kEnter, 20);
    ASSERT_EQ(configState.phase, kConfigKeys);
    Tap(c.key);
    EXPECT_TRUE(c.once()) << c.name;
  }
}

TEST_F(QuickTaps, TheMessagePositionsActOnEachTapOnce) {
  OpenDevices();
  const std::vector<TapCase> cases = {
      {"down", kDown, [] { return messagePosition.item == 1; }},
      {"up", kUp, [] { return messagePosition.item == 3; }},
      {"select", kEnter, [] { return messagePosition.adjusting; }},
      {"cancel", kEscape, [this] { return configState.phase == kConfigRunning && left == 0; }},
  };
  for (const TapCase &c : cases) {
    Open(1, 2);
    Tap(kEnter, 20);
    ASSERT_EQ(configState.phase, kConfigPositions);
    Tap(c.key);
    EXPECT_TRUE(c.once()) << c.name;
  }
}

// A second tap that comes while the 30 ms after the first one's step are not
// over still steps, once, when they are.
TEST_F(QuickTaps, ATapInsideTheRepeatWindowStepsOnceWhenItOpens) {
  OpenDevices();
  for (int gap : {6, 12, 18, 24}) {
    for (int key : {kUp, kDown}) {
      messagePositions = kDefaultMessagePositions;
      Open(1, 2);
      Tap(kEnter, 20);
      Tap(kEnter, 100);  // adjust the judgement word
      ASSERT_TRUE(messagePosition.adjusting);
      const int32_t from = messagePosition.working[0];
      Tap(key, gap);
      Tap(key, 100);
      const int32_t moved = key == kUp ? from - messagePosition.working[0] : messagePosition.working[0] - from;
      EXPECT_EQ(moved, 2 * 10) << "two steps of 10 px, gap " << gap << " key " << key;
    }
  }
}

// Left means nothing on the message-position screen and Up nothing to the
// raw key reading of edit mode: neither acts on the page that comes next.
TEST_F(QuickTaps, AKeyOnePageLeftUntakenDoesNotActOnTheNext) {
  OpenDevices();
  Open(1, 2);
  Tap(kEnter, 20);
  ASSERT_EQ(configState.phase, kConfigPositions);
  Tap(kLeft, 20);
  Tap(kEscape);
  EXPECT_EQ(configState.phase, kConfigRunning);
  EXPECT_EQ(configState.page, 1);

  Open(0, 7);
  Tap(kEnter, 20);
  Tap(kEnter, 20);
  ASSERT_TRUE(keyDefine.editing);
  Tap(kDown, 20);  // binds the key
  Tap(kEscape);
  EXPECT_FALSE(keyDefine.editing);
  EXPECT_EQ(keyDefine.page, 0);
  EXPECT_EQ(keyDefine.cursor[0], 0);
}

}  // namespace
}  // namespace configtest
