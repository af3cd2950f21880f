// Landmines in whole plays: a mine goes off only under a press that covers
// its position (begun at or before it, released at or after it), takes its
// value / 2 percent of the gauge (ZZ all of it) and plays #WAV00; a press
// that ends before it or begins after it, or an autoplayed lane, sets
// nothing off, and a mine is never judged or counted.
#include "play_harness.h"

namespace playtest {
namespace {

class Landmines : public PlayHarness {};

struct Case {
  const char *name;
  const char *mine;  // the pair of the mine on lane 1 at position 2048
  uint32_t pressAt, releaseAt;  // clock positions of the key's press and release; 0 never
  bool autoplay;
  int32_t damage;  // gauge units
};

TEST_F(Landmines, PressesOverAMine) {
  const std::vector<Case> cases = {
      {"held across it", "0A", 1997, 2099, false, 500},
      {"pressed just before it", "0A", 2045, 2060, false, 500},
      {"released just before it", "0A", 1940, 2043, false, 0},
      {"pressed just after it", "0A", 2053, 2099, false, 0},
      {"still held at the end", "14", 1997, 0, false, 2000},
      {"ZZ empties the gauge", "ZZ", 1997, 2099, false, 6000},
      {"an autoplayed lane", "ZZ", 1997, 2099, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Wav("boom.wav", 30, 700);
    Load(std::string("#BPM 120\n#WAV00 boom.wav\n#001D1:") + c.mine + "\n#00201:00\n");
    ASSERT_NE(chart, nullptr);
    SetupSinglePlay(chart);
    Start(kStatePlay);
    if (c.autoplay)
      for (int i = 0; i < 3; ++i) TapKey(kAutoplayKey);
    bool pressed = false, released = false;
    while (Playing() && runningPlay.playPosition < 2600) {
      if (!pressed && runningPlay.playPosition >= c.pressAt) {
        Down(1);
        pressed = true;
      }
      if (!released && c.releaseAt != 0 && runningPlay.playPosition >= c.releaseAt) {
        Up(1);
        released = true;
      }
      Frame();
    }
    const int32_t gauge = playStats[kStatGauge];
    Up(1);
    Frame();
    EXPECT_EQ(5000 - gauge, c.damage);
    EXPECT_EQ(AllCounts(), 0) << "a mine is never judged";
    EXPECT_EQ(Onsets().empty(), c.damage == 0) << "#WAV00 sounds when the mine goes off";
    ClearPlayPhaseFlag(runningPlay);
  }
}

}  // namespace
}  // namespace playtest
