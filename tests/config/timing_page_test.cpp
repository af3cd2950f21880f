// The TIMING page: SELECT on a number starts adjusting it, the cursor keys
// step it within its bounds (held keys repeat) while the page stays, SELECT
// keeps the value and CANCEL puts the old one back; the two covers together
// leave a tenth of the lanes open; leaving writes each key to kvo.ini.
#include <vector>

#include "config_fixture.h"

namespace configtest {
namespace {

constexpr int kTiming = 4;

class TimingPage : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    judgeOffsetMs = displayOffsetMs = fastSlowShown = 0;
    ResetScrollSettings();
  }
  void TearDown() override {
    judgeOffsetMs = displayOffsetMs = fastSlowShown = 0;
    ResetScrollSettings();
    ConfigTest::TearDown();
  }
  std::string Text(int item) const { return ConfigValueText(configPages[kTiming].items[item]); }
  int Value(int item) const { return ConfigItemValue(configPages[kTiming].items[item]); }
};

struct RangeCase {
  int item;
  const char *key;
  int presses;  // + up, - down
  const char *before, *after;
  int stored;
};

TEST_F(TimingPage, NumbersStepByTheirUnitAndReachTheFile) {
  const std::vector<RangeCase> cases = {
      {0, "JUDGEOFFSET", 3, "0 ms", "+3 ms", 3},
      {1, "DISPLAYOFFSET", -2, "0 ms", "-2 ms", -2},
      {4, "SCROLLTIME", 2, "1000 ms", "1050 ms", 1050},
      {5, "LANECOVER", 3, "0.0 %", "3.0 %", 30},
      {6, "LANELIFT", 1, "0.0 %", "1.0 %", 10},
  };
  Enter();
  GoTo(kTiming, 0);
  for (const RangeCase &c : cases) {
    SCOPED_TRACE(c.key);
    while (configState.cursor[kTiming] != c.item) Press(kDown);
    EXPECT_EQ(Text(c.item), c.before);
    Press(kEnter);
    ASSERT_TRUE(configState.adjusting);
    for (int i = 0; i < (c.presses < 0 ? -c.presses : c.presses); ++i) Press(c.presses < 0 ? kLeft : kRight);
    EXPECT_EQ(configState.page, kTiming) << "LEFT and RIGHT are the number's while adjusting";
    EXPECT_EQ(Text(c.item), c.after);
    Press(kEnter);
    EXPECT_FALSE(configState.adjusting);
    EXPECT_EQ(Value(c.item), c.stored);
  }
  Screenshot("page_timing");
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  const std::string ini = Settings();
  for (const RangeCase &c : cases)
    EXPECT_NE(ini.find(std::string(c.key) + "=" + std::to_string(c.stored) + "\n"), std::string::npos)
        << c.key << "\n" << ini;
}

TEST_F(TimingPage, CancelPutsTheOldValueBackAndStaysOnTheScreen) {
  judgeOffsetMs = 7;
  Enter();
  GoTo(kTiming, 0);
  Press(kEnter);
  for (int i = 0; i < 4; ++i) Press(kDown);
  EXPECT_EQ(judgeOffsetMs, 3);
  EXPECT_EQ(Press(kEscape), ConfigResult::Running);
  EXPECT_FALSE(configState.adjusting);
  EXPECT_EQ(judgeOffsetMs, 7);
  // Not adjusting any more: the cursor keys move the cursor again.
  Press(kDown);
  EXPECT_EQ(configState.cursor[kTiming], 1);
}

TEST_F(TimingPage, NumbersStayWithinTheirBoundsAndHeldKeysRepeat) {
  Enter();
  GoTo(kTiming, 0);
  Press(kEnter);
  HeadlessKeyDown(kUp);
  Frame();
  EXPECT_EQ(judgeOffsetMs, 1);
  for (int i = 0; i < 20; ++i) Frame();  // 320 ms: not yet repeating
  EXPECT_EQ(judgeOffsetMs, 1);
  for (int i = 0; i < 300; ++i) Frame();
  HeadlessKeyUp(kUp);
  Frame();
  EXPECT_EQ(judgeOffsetMs, kOffsetLimitMs);
  EXPECT_EQ(Text(0), "+99 ms");
  Press(kEnter);
  // The covers: with a lift of 50 the top cover ends at 850.
  laneCoverBottom = 50;
  laneCoverTop = 840;
  while (configState.cursor[kTiming] != 5) Press(kDown);
  Press(kEnter);
  for (int i = 0; i < 3; ++i) Press(kUp);
  Press(kEnter);
  EXPECT_EQ(laneCoverTop, kLaneCoverMax - 50);
  Press(kDown);
  Press(kEnter);
  Press(kUp);
  Press(kEnter);
  EXPECT_EQ(laneCoverBottom, 50) << "no room left for the lift";
  // The scroll time from its lowest down stays there.
  scrollTimeMs = kScrollTimeMinMs;
  Press(kUp);
  Press(kUp);
  Press(kEnter);
  Press(kDown);
  Press(kEnter);
  EXPECT_EQ(scrollTimeMs, kScrollTimeMinMs);
}

TEST_F(TimingPage, SwitchesStepThroughTheirValues) {
  Enter();
  GoTo(kTiming, 2);
  EXPECT_EQ(Text(2), "OFF");
  Press(kEnter);
  EXPECT_EQ(Text(2), "ON");
  EXPECT_EQ(fastSlowShown, 1);
  Press(kDown);
  const char *modes[] = {"SPEED LADDER", "TIME AT START BPM", "TIME AT MAIN BPM", "TIME AT MAX BPM",
                         "CONSTANT TIME"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Text(3), modes[i % 5]);
    EXPECT_EQ(scrollMode, i % 5);
    Press(kEnter);
  }
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  const std::string ini = Settings();
  EXPECT_NE(ini.find("FASTSLOW=1\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("SCROLLMODE=1\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace configtest
