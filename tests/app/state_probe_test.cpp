// The state probe follows the screens for scripts: one line per state whose
// first frame ran, in order, written only when a file is named, and short.
#include <algorithm>
#include <set>

#include "app/state_machine.h"
#include "app/state_probe.h"
#include "app_fixture.h"

namespace {

class StateProbeTest : public AppTest {
 protected:
  void TearDown() override {
    SetStateProbeFile("");
    AppTest::TearDown();
  }
};

TEST_F(StateProbeTest, FollowsTheBootToTheTitleAndOnlyChanges) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {}));
  SetStateProbeFile((folder / "probe.txt").string());
  RunFrame();  // the boot finds the song and waits out its second
  EXPECT_EQ(Read("probe.txt"), "1 boot\n");
  RunFrame();
  RunFrame();  // the title again: no new line
  EXPECT_EQ(Read("probe.txt"), "1 boot\n2 title\n");
  EXPECT_EQ(StateProbeText(), Read("probe.txt"));
}

TEST_F(StateProbeTest, KeepsTheLatestLinesWithTheirCount) {
  SetStateProbeFile((folder / "probe.txt").string());
  for (int i = 0; i < 100; ++i) ProbeState(i % 2 ? kStateTitle : kStateSongSelect);
  const std::string text = Read("probe.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
  EXPECT_EQ(text.substr(0, text.find('\n')), "37 select");
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "100 title\n");
  // Naming the file again starts a fresh history.
  SetStateProbeFile((folder / "probe.txt").string());
  ProbeState(kStateResult);
  EXPECT_EQ(Read("probe.txt"), "1 result\n");
}

TEST_F(StateProbeTest, WritesNothingWithoutAFile) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {}));
  RunFrame();
  RunFrame();
  ProbeState(kStateResult);
  EXPECT_TRUE(StateProbeText().empty());
  EXPECT_FALSE(Exists("probe.txt"));
}

TEST(StateProbeNames, EveryStateHasItsOwnName) {
  std::set<std::string_view> names;
  const int8_t states[] = {kStateBoot,        kStateTitle,        kStateSongSelect,   kStatePlay,
                           kStatePlayEnd,     kStateResult,       kStateEndlessNext,  kStateEndlessPlay,
                           kStateEndlessResult, kStateEndlessEnd, kStateCourseSelect, kStateCourseStart,
                           kStateCoursePlay,  kStateCourseNext,   kStateCourseEnd,    kStateCourseResult,
                           kStateConfig,      kStateExit,         kStateMiniGameEnd,  kStateCourseFail,
                           kStateCalibration};
  for (int8_t s : states) {
    std::string_view name = StateProbeName(s);
    EXPECT_NE(name, "other") << int(s);
    EXPECT_EQ(name.find(' '), std::string_view::npos) << name;  // one word: scripts split lines on spaces
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_EQ(StateProbeName(3), "other");
}

}  // namespace
