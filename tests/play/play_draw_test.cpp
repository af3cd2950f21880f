// The play's draw only reads what its tick left: frames that are ticked but
// not drawn show the same picture afterwards as frames that were drawn, a
// combo's zoom runs from the tick that changed it, and drawing twice without
// a tick changes neither the play nor the picture.
#include <vector>

#include "platform/program.h"
#include "play_harness.h"

namespace playtest {
namespace {

class DrawReads : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    hwEffects = false;
    options.hwEffect = 0;
    programFolder = std::string(KVO_GAME_DIR) + "/";
    options.skin.fill('\0');
    ASSERT_NE(OpenDisplay(), 0);
    LoadSkin();
  }
  void TearDown() override {
    DestroyAllImages();
    ReleaseSkin();
    CloseDisplay();
    programFolder.clear();
    PlayHarness::TearDown();
  }
  // One frame, its draw skipped when `draw` is false (as when the shell drops
  // a frame). Key 1 is pressed at each of its notes and released a frame later.
  void Step(bool draw) {
    if (held) {
      Up(1);
      held = false;
    } else if (next < notes.size() && runningPlay.playPosition >= notes[next]) {
      Down(1);
      held = true;
      ++next;
    }
    if (draw) {
      Frame();
      return;
    }
    HeadlessAdvanceClock(1);
    SyncWallClock();
    PlayTick(runningPlay, PlayKind::kSingle, stage, chart);
    Pull();
  }
  std::vector<uint32_t> Picture() {
    FillSurface(backBuffer, 0);
    ::PlayDraw(runningPlay, stage, *chart);
    std::vector<uint32_t> out;
    out.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) out.push_back(backBuffer->Pixel(x, y) & 0xFFFFFF);
    return out;
  }
  // The picture with the combo display on, and the same frame with it off.
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> WithAndWithoutCombo() {
    options.comboType = 1;
    std::vector<uint32_t> on = Picture();
    options.comboType = 0;
    std::vector<uint32_t> off = Picture();
    options.comboType = 1;
    return {on, off};
  }
  // Eight notes on key 1, a quarter second apart.
  void StartPlay() {
    Wav("a.wav");
    Load("#BPM 120\n#WAV01 a.wav\n#00111:0101010101010101\n#00601:00\n");
    ASSERT_NE(chart, nullptr);
    for (const ChartEvent &e : chart->events)
      if (e.kind == 1) notes.push_back(static_cast<uint32_t>(e.position));
    ASSERT_EQ(notes.size(), 8u);
    SetupSinglePlay(chart);
    Start(kStatePlay);
  }
  std::vector<uint32_t> notes;
  size_t next = 0;
  bool held = false;
};

TEST_F(DrawReads, ComboZoomRunsFromTheTickThatChangedIt) {
  StartPlay();
  // Ticked only, up to the frame after the second note: the combo has just
  // become 2, and the draw shows it.
  while (Playing() && playStats[kStatCombo] < 2) Step(false);
  ASSERT_EQ(playStats[kStatCombo], 2);
  auto fresh = WithAndWithoutCombo();
  EXPECT_NE(fresh.first, fresh.second) << "a combo that just changed is shown";
  // Ticked only past the last note and 600 ms more: the counter has gone
  // although no draw ever saw the combo change.
  while (Playing() && playStats[kStatCombo] < 8) Step(false);
  ASSERT_EQ(playStats[kStatCombo], 8);
  for (int ms = 0; ms < 650 && Playing(); ++ms) Step(false);
  ASSERT_TRUE(Playing());
  auto settled = WithAndWithoutCombo();
  EXPECT_EQ(settled.first, settled.second) << "the counter hides 600 ms after the tick that changed it";
}

TEST_F(DrawReads, DrawingTwiceChangesNothing) {
  StartPlay();
  // Moments across the play: before the notes, while they are judged, after.
  for (uint32_t until : {600u, notes[1] + 4, notes[5] + 4, notes[7] + 600}) {
    while (Playing() && runningPlay.playPosition < until) Step(true);
    ASSERT_TRUE(Playing()) << until;
    const PlayStats stats = playStats;
    const uint32_t position = runningPlay.playPosition;
    const Candidates candidates = runningPlay.candidates;
    const std::vector<int16_t> errors = pressTiming.errors;
    const std::vector<uint32_t> first = Picture();
    const std::vector<uint32_t> second = Picture();
    EXPECT_EQ(first, second) << until;
    EXPECT_EQ(playStats, stats) << until;
    EXPECT_EQ(runningPlay.playPosition, position) << until;
    for (int lane = 0; lane < 16; ++lane) {
      EXPECT_EQ(runningPlay.candidates[lane].distance, candidates[lane].distance) << until;
      EXPECT_EQ(runningPlay.candidates[lane].eventIndex, candidates[lane].eventIndex) << until;
    }
    EXPECT_EQ(pressTiming.errors, errors) << until;
  }
}

}  // namespace
}  // namespace playtest
