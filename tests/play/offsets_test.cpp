// The judge offset moves a press before it is judged (its key sound stays at
// the press), the display offset moves nothing the judgement sees, and every
// judged press leaves its signed error and its FAST or SLOW count.
#include "play_harness.h"

#include <algorithm>
#include <vector>

#include "settings/settings.h"

namespace playtest {
namespace {

// At 234.375 BPM one tick is one millisecond; measure 0 starts at tick 1024.
// Notes 256 ms apart on lanes 1 and 3, none in a measure's last quarter (the
// event window lets a note there pass unmissed); #RANK 2 keeps the plain windows.
const std::string kChart =
    "#PLAYER 1\n#BPM 234.375\n#RANK 2\n#TOTAL 200\n#WAV01 a.wav\n#WAV02 b.wav\n"
    "#00011:01000100\n#00013:00010000\n#00111:01000100\n#00113:00010000\n";

class Offsets : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav", 20, 1000);
    Wav("b.wav", 20, 1500);
    judgeOffsetMs = displayOffsetMs = 0;
  }
  void TearDown() override {
    judgeOffsetMs = displayOffsetMs = 0;
    PlayHarness::TearDown();
  }
  struct Note {
    uint32_t tick;
    int lane;
  };
  std::vector<Note> Notes() const {
    std::vector<Note> out;
    for (const ChartEvent &e : chart->events)
      if (e.kind < 16 && e.isNote) out.push_back({static_cast<uint32_t>(e.position), e.kind});
    std::sort(out.begin(), out.end(), [](const Note &a, const Note &b) { return a.tick < b.tick; });
    return out;
  }
  // Plays the chart pressing each note `late[i]` ms after it (cycling through
  // `late`); returns the ms (as Onsets counts them) of each press frame.
  std::vector<size_t> Play(const std::vector<int32_t> &late) {
    Load(kChart);
    EXPECT_NE(chart, nullptr);
    if (!chart) return {};
    SetupSinglePlay(chart);
    Start(kStatePlay);
    EXPECT_EQ(playStats[kStatWindow + 0], 25);
    EXPECT_EQ(playStats[kStatWindow + 3], 170);
    std::vector<size_t> pressMs;
    const std::vector<Note> notes = Notes();
    for (size_t i = 0; i < notes.size(); ++i) {
      RunTo(static_cast<uint32_t>(static_cast<int64_t>(notes[i].tick) + late[i % late.size()]));
      Down(notes[i].lane);
      Frame();
      pressMs.push_back(mix.size() / (kFramesPerMs * 2) - 1);
      Up(notes[i].lane);
      Frame();
    }
    RunToEnd();
    EXPECT_EQ(appState, kStatePlayEnd);
    return pressMs;
  }
};

TEST_F(Offsets, JudgeOffsetMovesThePressNotItsSound) {
  const struct Case {
    int32_t offset, late, display;
    int judgement;  // of every note
  } cases[] = {
      {0, 30, 0, kYell2},    // 30 ms late: the second window
      {30, 30, 0, kYell},    // the offset takes the lateness away
      {-30, -30, 0, kYell},  // early players set it negative
      {30, -30, 0, kYell2},  // the wrong way round doubles the error
      {30, 190, 0, kFail},   // judged 160 ms late: the miss line moved too
      {0, 190, 0, kMiss},    // past the last window
      {0, 0, 50, kYell},     // the display offset judges nothing
      {0, 30, -70, kYell2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("judge offset " + std::to_string(c.offset) + ", " + std::to_string(c.late) + " ms late, display " +
                 std::to_string(c.display));
    judgeOffsetMs = c.offset;
    displayOffsetMs = c.display;
    const std::vector<size_t> pressMs = Play({c.late});
    ASSERT_EQ(pressMs.size(), 6u);
    for (const ChartEvent &e : chart->events) {
      if (e.kind < 16 && e.isNote) {
        EXPECT_EQ(e.judgement, c.judgement) << "note at " << e.position;
      }
    }
    EXPECT_EQ(Count(c.judgement), 6);
    // Every key sound starts in its press's frame, wherever it was judged.
    EXPECT_EQ(Onsets(), pressMs);
  }
}

TEST_F(Offsets, PressErrorsAndFastSlowCounts) {
  // Early presses are FAST, late ones SLOW; the best window counts as neither.
  judgeOffsetMs = 0;
  Play({-40, 30, -10, 50, -60, 0});
  EXPECT_EQ(pressTiming.errors, (std::vector<int16_t>{-40, 30, -10, 50, -60, 0}));
  EXPECT_EQ(pressTiming.fast[0], 2);
  EXPECT_EQ(pressTiming.slow[0], 2);
  EXPECT_EQ(Count(kYell), 2);
  // The errors are those judgement saw: after the judge offset.
  judgeOffsetMs = 20;
  Play({-40, 30, -10, 50, -60, 0});
  EXPECT_EQ(pressTiming.errors, (std::vector<int16_t>{-60, 10, -30, 30, -80, -20}));
  EXPECT_EQ(pressTiming.fast[0], 3);
  EXPECT_EQ(pressTiming.slow[0], 1);
  // A miss has no press: nothing is kept for it, and a new play starts empty.
  judgeOffsetMs = 0;
  Play({190});
  EXPECT_TRUE(pressTiming.errors.empty());
  EXPECT_EQ(pressTiming.fast[0] + pressTiming.slow[0], 0);
}

}  // namespace
}  // namespace playtest
