// The play screen draws each piece from the skin map at the place the lane
// layout, the judgement line and the chart time give it: notes at their fall
// distance, long-note bodies between their ends, the judgement word after a
// press, the combo digits, and gauge bars as long as the gauge says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

class PlayScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(false); }
  void TearDown() override {
    ReleasePictureSlots();
    CloseScreen();
  }
  void Open(bool effects) {
    OpenScreen(effects);
    ASSERT_NE(PlaySurface, nullptr) << "the default skin is built into " << KVO_GAME_DIR;
    ASSERT_NE(FontSurface, nullptr);
    PreparePictureSlots();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(50000);
    playModifiers.bytes.fill(0);
    playStats.fill(0);
    playStats[kStatClearThreshold] = 3000;
    options.playMode = 1;
    options.keyStyle = 1;
    options.view = 0;
    options.panel = 0;
    options.bgaStyle = 1;
    options.comboType = 1;
    options.comboSize = 0;
    options.dpStyle = 0;
    options.scratchRight1P = options.scratchRight2P = 0;
    messagePositions = kDefaultMessagePositions;
    runningPlay = PlayState{};
    runningPlay.keyCount = 7;
    runningPlay.scroll = {500, 500};
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    ResetPlayScreen();
    FillSurface(backBuffer, 0);
  }
  // Every non-black pixel of `from`'s rectangle appears at (x, y) of the back
  // buffer; returns how many were compared.
  static int ExpectSprite(Surface *from, skin::Rect r, int32_t x, int32_t y, const std::string &what) {
    int compared = 0, wrong = 0;
    for (int dy = 0; dy < r.Height(); ++dy) {
      for (int dx = 0; dx < r.Width(); ++dx) {
        const uint32_t want = from->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
        if (want == 0 || x + dx < 0 || y + dy < 0 || x + dx >= 640 || y + dy >= 480) continue;
        ++compared;
        if ((backBuffer->Pixel(x + dx, y + dy) & 0xFFFFFF) != want) ++wrong;
      }
    }
    EXPECT_GT(compared, 0) << what;
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << compared << " pixels differ";
    return compared;
  }
  static int Lit(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) n += (backBuffer->Pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  }
};

TEST_F(PlayScreenTest, FallDistanceAndItsBends) {
  // 400 ticks at 500 pixels per 1000 ticks: 200 pixels.
  EXPECT_EQ(FallDistance(400, 500, 1.0f, false), 200);
  EXPECT_EQ(FallDistance(400, 500, 2.0f, false), 400);
  playModifiers.bytes[kBendByte] = 2;  // gravity
  EXPECT_EQ(FallDistance(420, 500, 1.0f, false), 315);
  EXPECT_EQ(FallDistance(420, 500, 1.0f, true), 210) << "long notes are not bent by gravity";
  playModifiers.bytes[kBendByte] = 1;  // parabolic
  EXPECT_EQ(FallDistance(420, 500, 1.0f, false), 420);
  EXPECT_EQ(FallDistance(840, 500, 1.0f, false), 0);
  EXPECT_EQ(FallDistance(420, 500, 1.0f, true), 420);
}

TEST_F(PlayScreenTest, NotesSitTwelvePixelsAboveTheirLine) {
  const struct {
    int lane, phase, kind, step;
  } cases[] = {{0, 0, 0, 0}, {1, 8, 1, 1}, {2, 16, 2, 2}, {7, 31, 1, 3}};
  for (const auto &c : cases) {
    FillSurface(backBuffer, 0);
    const int32_t y = 420 - FallDistance(400, 500, 1.0f, false);
    DrawNote(y, c.lane, c.phase, runningPlay.layout);
    ExpectSprite(PlaySurface, skin::NoteRect(c.kind, c.step), runningPlay.layout.laneX[c.lane], y - 12,
                 "lane " + std::to_string(c.lane));
    EXPECT_EQ(Lit(0, 0, 640, y - 12), 0) << "nothing above the sprite";
    EXPECT_EQ(Lit(0, y + 9, 640, 480), 0) << "nothing below the sprite";
  }
}

TEST_F(PlayScreenTest, ViewAndKeyStyleHideNotes) {
  options.view = 1;  // hidden: nothing within 210 pixels of the line
  DrawNote(420 - 200, 1, 0, runningPlay.layout);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0);
  DrawNote(420 - 250, 1, 0, runningPlay.layout);
  EXPECT_GT(Lit(0, 0, 640, 480), 0);
  FillSurface(backBuffer, 0);
  options.view = 2;  // sudden: only within 210
  DrawNote(420 - 250, 1, 0, runningPlay.layout);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0);
  options.view = 4;
  DrawNote(420 - 100, 1, 0, runningPlay.layout);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0);
  options.view = 0;
  runningPlay.layout.keyCount = 5;
  DrawNote(300, 6, 0, runningPlay.layout);
  DrawNote(300, 7, 0, runningPlay.layout);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0) << "five keys: lanes 6 and 7 are not drawn";
}

TEST_F(PlayScreenTest, LongNoteBodyRunsBetweenItsEnds) {
  auto chart = EmptyChart("/");
  runningPlay.playPosition = 5120;  // phase 0
  LongNote ln{};
  ln.start = 5320;  // 100 pixels away
  ln.end = 5720;    // 300 pixels away
  ln.lane = 2;
  ln.speed = 1.0f;
  chart->longNotes.push_back(ln);
  ScreenLongNotes(runningPlay, *chart);
  const int32_t x = runningPlay.layout.laneX[2];
  const skin::Rect body = skin::LongNoteBodyRect(2, 0);
  const uint32_t bodyPixel = PlaySurface->Pixel(body.left + body.Width() / 2, body.top + 8) & 0xFFFFFF;
  ASSERT_NE(bodyPixel, 0u);
  int bodyRows = 0;
  for (int32_t y = 420 - 300 + 10; y < 420 - 100 - 12; ++y) bodyRows += Lit(x, y, x + 19, y + 1) > 0;
  EXPECT_EQ(bodyRows, (420 - 100 - 12) - (420 - 300 + 10)) << "every row between the ends is body";
  ExpectSprite(PlaySurface, skin::NoteRect(2, 0), x, 420 - 100 - 12, "head");
  ExpectSprite(PlaySurface, skin::NoteRect(2, 0), x, 420 - 300 - 12, "tail");
  EXPECT_EQ(Lit(0, 0, 640, 420 - 300 - 12), 0) << "nothing above the tail";
  EXPECT_EQ(Lit(0, 420 - 100 + 9, 640, 480), 0) << "nothing below the head";
}

TEST_F(PlayScreenTest, JudgementWordAndFlareFollowAPress) {
  ApplyJudgement(runningPlay, 0, 0, 3, kYell, playStats);
  ASSERT_EQ(playStats[kStatJudgeShown], 1);
  playStats[kStatLaneFlash + 3] = 1;
  Candidates none{};
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  const int32_t y = 330;
  ExpectSprite(FontSurface, skin::JudgeWordRect(0, 0), runningPlay.layout.judgeX, y, "appearing YELL");
  const int32_t centre = runningPlay.layout.laneX[3] + 19 / 2;
  ExpectSprite(PlaySurface, skin::FlareRect(0), centre - 30, 388, "first flare frame");
  // 110 ms later: the settled word; the flare (7 frames of 15 ms) is over.
  HeadlessAdvanceClock(110);
  FillSurface(backBuffer, 0);
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  ExpectSprite(FontSurface, skin::JudgeWordRect(0, 3), runningPlay.layout.judgeX, y, "settled YELL");
  EXPECT_EQ(playStats[kStatLaneFlash + 3], 0);
  EXPECT_EQ(Lit(0, 360, 640, 480), 0);
  // A MISS replaces it; 600 ms on, nothing is left.
  ApplyJudgement(runningPlay, 0, 0, 3, kMiss, playStats);
  HeadlessAdvanceClock(100);
  FillSurface(backBuffer, 0);
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  HeadlessAdvanceClock(100);
  FillSurface(backBuffer, 0);
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  ExpectSprite(FontSurface, skin::JudgeWordRect(5, 3), runningPlay.layout.judgeX, y, "settled MISS");
  HeadlessAdvanceClock(600);
  FillSurface(backBuffer, 0);
  TickPlayScreen(playStats);  // the tick advances the animations the draw shows
  DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
  EXPECT_EQ(playStats[kStatJudgeShown], 0);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0);
}

TEST_F(PlayScreenTest, BigComboDigitsAreSpacedByTheirCount) {
  const struct {
    int32_t combo;
    int32_t spacing;
  } cases[] = {{123, 46}, {4567, 43}, {12345, 34}};
  for (const auto &c : cases) {
    playStats[kStatCombo] = c.combo;
    NoteComboChanges(playStats, timeGetTime());  // the tick starts the zoom
    HeadlessAdvanceClock(100);  // the zoom has settled
    FillSurface(backBuffer, 0);
    DrawCombo(runningPlay.layout, 0, c.combo, c.combo + 1);
    const std::string digits = std::to_string(c.combo);
    const int n = static_cast<int>(digits.size());
    const int32_t start = runningPlay.layout.centreX - (c.spacing * (n - 1) + 47) / 2;
    for (int i = 0; i < n; ++i) {
      ExpectSprite(FontSurface, skin::BigDigitRect(digits[i] - '0'), start + c.spacing * i, 140,
                   digits + " digit " + std::to_string(i));
    }
    HeadlessAdvanceClock(600);
    FillSurface(backBuffer, 0);
    DrawCombo(runningPlay.layout, 0, c.combo, c.combo + 1);
    EXPECT_EQ(Lit(0, 0, 640, 480), 0) << "hidden 600 ms after the last change";
  }
  FillSurface(backBuffer, 0);
  DrawCombo(runningPlay.layout, 0, 1, 1);
  EXPECT_EQ(Lit(0, 0, 640, 480), 0) << "a combo of 1 is not shown";
}

TEST_F(PlayScreenTest, GaugeBarIsAsLongAsTheGauge) {
  const struct {
    int32_t gauge;
    int32_t length, style;
  } cases[] = {{5000, 158, 2}, {10000, 266, 0}, {3000, 104, 3}, {-1000, 0, 4}};
  for (const auto &c : cases) {
    ResetPlayScreen();
    FillSurface(backBuffer, 0);
    playStats[kStatGauge] = c.gauge;
    DrawGauges(2000, playStats);
    const skin::Rect bar = skin::GaugeBarRect(c.style);
    for (int32_t x = 43; x < 43 + 266; ++x) {
      const uint32_t want = PlaySurface->Pixel(bar.left + (x - 43), bar.top + 4) & 0xFFFFFF;
      const uint32_t got = backBuffer->Pixel(x, 473) & 0xFFFFFF;
      if (x < 43 + c.length) {
        if (want != 0) {
          ASSERT_EQ(got, want) << "gauge " << c.gauge << " x " << x;
        }
      } else if (want != 0) {
        ASSERT_NE(got, want) << "gauge " << c.gauge << ": bar past its length at x " << x;
      }
    }
  }
  // During the first 1024 ticks the bar grows with the position.
  ResetPlayScreen();
  FillSurface(backBuffer, 0);
  playStats[kStatGauge] = 10000;
  DrawGauges(512, playStats);
  const skin::Rect bar = skin::GaugeBarRect(2);
  EXPECT_EQ(backBuffer->Pixel(43 + 157, 473) & 0xFFFFFF, PlaySurface->Pixel(bar.left + 157, bar.top + 4) & 0xFFFFFF);
}

struct LayoutCase {
  int playMode, keyStyle, half, dpStyle, scratchRight;
};

class LaneLayoutTest : public PlayScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LaneLayoutTest, EveryLaneShowsItsStripAndKey) {
  const LayoutCase c = GetParam();
  options.playMode = static_cast<int8_t>(c.playMode);
  runningPlay.keyCount = c.keyStyle;
  runningPlay.layout.half = c.half != 0;
  options.dpStyle = static_cast<int8_t>(c.dpStyle);
  options.scratchRight1P = options.scratchRight2P = c.scratchRight;
  ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
  FillSurface(backBuffer, 0);
  DrawLanes(runningPlay.layout);
  DrawKeys(runningPlay.layout);
  const int groups = c.playMode == 1 ? 1 : 2;
  for (int group = 0; group < groups; ++group) {
    for (int column = 0; column <= c.keyStyle; ++column) {
      const int lane = group * 8 + column;
      const int kind = LaneKind(lane);
      const int32_t x = runningPlay.layout.laneX[lane];
      const skin::Rect strip = skin::LaneStripRect(kind);
      EXPECT_EQ(backBuffer->Pixel(x + 2, 200) & 0xFFFFFF, PlaySurface->Pixel(strip.left + 2, 200) & 0xFFFFFF)
          << "strip of lane " << lane;
      const skin::Rect key = skin::KeyRect(kind, 0);
      EXPECT_EQ(backBuffer->Pixel(x + 3, 423 + 20) & 0xFFFFFF, PlaySurface->Pixel(key.left + 3, key.top + 20) & 0xFFFFFF)
          << "key of lane " << lane;
    }
  }
  if (groups == 1) {
    EXPECT_EQ(Lit(runningPlay.layout.left2, 0, runningPlay.layout.right2, 480), 0) << "no 2P group in single play";
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, LaneLayoutTest,
                         ::testing::Values(LayoutCase{1, 7, 0, 0, 0}, LayoutCase{1, 5, 0, 0, 1},
                                           LayoutCase{1, 7, 1, 0, 1}, LayoutCase{2, 7, 0, 0, 0},
                                           LayoutCase{3, 7, 0, 0, 0}, LayoutCase{3, 7, 0, 1, 1},
                                           LayoutCase{3, 5, 1, 0, 0}, LayoutCase{3, 7, 1, 1, 0},
                                           LayoutCase{4, 5, 0, 0, 1}));

TEST_F(PlayScreenTest, KeyBeamGrowsWhileHeldAndShrinksAfter) {
  // The beam picture fades out towards its top: its highest lit row lies in
  // the upper part of the beam's height.
  const int32_t x = runningPlay.layout.laneX[1];
  auto top = [x]() {
    for (int32_t y = 0; y < 420; ++y)
      if (Lit(x, y, x + 19, y + 1) > 0) return 420 - y;
    return 0;
  };
  playStats[kStatLaneDown + 1] = 1;
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  HeadlessAdvanceClock(10);  // 200 pixels
  FillSurface(backBuffer, 0);
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  EXPECT_LE(top(), 200);
  EXPECT_GT(top(), 100);
  HeadlessAdvanceClock(100);  // limited to 421
  FillSurface(backBuffer, 0);
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  EXPECT_LE(top(), 421);
  EXPECT_GT(top(), 250);
  playStats[kStatLaneDown + 1] = 0;
  HeadlessAdvanceClock(160);  // 320 pixels less: 101 left
  FillSurface(backBuffer, 0);
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  EXPECT_LE(top(), 101);
  EXPECT_GT(top(), 40);
  HeadlessAdvanceClock(5000);  // a stall moves nothing
  FillSurface(backBuffer, 0);
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  EXPECT_GT(top(), 40);
  HeadlessAdvanceClock(51);
  FillSurface(backBuffer, 0);
  DrawBeams(playStats, runningPlay.layout, 0, 7);
  EXPECT_EQ(top(), 0);
}

}  // namespace

// With FASTSLOW a word below the best one carries "FAST n ms" or "SLOW n ms"
// under it for as long as the word is shown; the best word and a miss carry
// none, and without the option nothing is drawn there.
TEST_F(PlayScreenTest, FastSlowLabelUnderTheJudgementWord) {
  const int32_t x = runningPlay.layout.judgeX, y = 330;
  auto label = [&] {
    TickPlayScreen(playStats);
    FillSurface(backBuffer, 0);
    DrawFlaresAndJudgements(playStats, runningPlay.layout, Candidates{});
    return Lit(x - 20, y + 33, x + 124, y + 56);
  };
  ResetPressTiming();
  fastSlowShown = 1;
  ApplyJudgement(runningPlay, 0, 0, 3, kYell2, playStats);
  RecordPressError(0, kYell2, -37);
  EXPECT_GT(label(), 20) << "a YELL2 37 ms early";
  SaveScreenshot("fast_slow_label");
  HeadlessAdvanceClock(200);
  EXPECT_GT(label(), 20) << "still there while the word is";
  ApplyJudgement(runningPlay, 0, 0, 3, kYell, playStats);
  RecordPressError(0, kYell, 4);
  EXPECT_EQ(label(), 0) << "the best word has none";
  ApplyJudgement(runningPlay, 0, 0, 3, kSo, playStats);
  RecordPressError(0, kSo, 90);
  EXPECT_GT(label(), 20) << "SO.. 90 ms late";
  ApplyJudgement(runningPlay, 0, 0, 3, kMiss, playStats);
  EXPECT_EQ(label(), 0) << "a miss has no press";
  fastSlowShown = 0;
  ApplyJudgement(runningPlay, 0, 0, 3, kFail, playStats);
  RecordPressError(0, kFail, 150);
  EXPECT_EQ(label(), 0) << "off: nothing";
  EXPECT_EQ(pressTiming.fast[0], 1);
  EXPECT_EQ(pressTiming.slow[0], 2);
  ResetPressTiming();
}
