// The display offset draws the notes as if the clock were that much earlier
// (later when negative): a note's y at a chart time moves by the offset times
// the scroll rate, on the real play screen of a whole play.
#include "../play/play_harness.h"
#include "gfx/skin_rects.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/settings.h"

namespace playtest {
namespace {

// At 234.375 BPM one tick is one millisecond: one note on lane 1 at 2048.
const std::string kChart = "#PLAYER 1\n#BPM 234.375\n#RANK 2\n#WAV01 a.wav\n#00111:01\n";

class DisplayOffset : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    OpenScreen(false);
    ASSERT_NE(PlaySurface, nullptr);
    Wav("a.wav");
    options.speed1 = 2.0f;  // 500 pixels per 1000 ticks
    options.bgaStyle = 0;
  }
  void TearDown() override {
    displayOffsetMs = 0;
    CloseScreen();
    PlayHarness::TearDown();
  }
  // The top row of lane 1's note sprite on the back buffer, -1 when none.
  static int32_t NoteTop() {
    const int32_t x = runningPlay.layout.laneX[1];
    for (int step = 0; step < 4; ++step) {
      const skin::Rect r = skin::NoteRect(LaneKind(1), step);
      for (int32_t y = 0; y + r.Height() <= 480; ++y) {
        int compared = 0;
        bool same = true;
        for (int dy = 0; dy < r.Height() && same; ++dy) {
          for (int dx = 0; dx < r.Width() && same; ++dx) {
            const uint32_t want = PlaySurface->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
            if (want == 0) continue;
            ++compared;
            same = (backBuffer->Pixel(x + dx, y + dy) & 0xFFFFFF) == want;
          }
        }
        if (same && compared > 0) return y;
      }
    }
    return -1;
  }
  // The note's top row with the clock at `tick`.
  int32_t TopAt(int32_t offset, uint32_t tick) {
    displayOffsetMs = offset;
    Load(kChart);
    EXPECT_NE(chart, nullptr);
    if (!chart) return -1;
    SetupSinglePlay(chart);
    Start(kStatePlay);
    RunTo(tick);
    EXPECT_EQ(runningPlay.playPosition, tick);
    EXPECT_EQ(runningPlay.scroll[0], 500);
    return NoteTop();
  }
};

TEST_F(DisplayOffset, NotesMoveByTheOffsetTimesTheScrollRate) {
  // 300 ticks ahead at 500 pixels per 1000 ticks: 150 pixels above the line
  // (the sprite's top 12 above that).
  const int32_t plain = TopAt(0, 2048 - 300);
  EXPECT_EQ(plain, JudgeLineY() - 150 - 12);
  SaveScreenshot("display_offset_0");
  for (int32_t offset : {40, -40, 99}) {
    SCOPED_TRACE("display offset " + std::to_string(offset));
    EXPECT_EQ(TopAt(offset, 2048 - 300), plain - offset * 500 / 1000);
  }
  SaveScreenshot("display_offset_99");
}

}  // namespace
}  // namespace playtest
