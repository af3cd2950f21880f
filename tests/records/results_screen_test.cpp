// The results screen on the headless display with the manual clock: counts
// and grades slide in, the score counts up to its target, the name entry and
// the two ways out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "gfx/skin_rects.h"
#include "input/default_bindings.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/program.h"
#include "records/name_prompt.h"
#include "records/records.h"
#include "screen/screen_fixtures.h"
#include "screen/tap_frames.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

constexpr int kEnter = 28, kEscape = 1, kBackspace = 14;
constexpr int kA = 30, kB = 48, kC = 46, kD = 32, kE = 18;

class ResultsScreenTest : public ::testing::Test {
 protected:
  PlayStats stats{};
  void SetUp() override {
    OpenScreen(false);
    ASSERT_NE(FontSurface, nullptr) << "the default skin is built into " << KVO_GAME_DIR;
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(20000);
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    appActive = true;
    ASSERT_TRUE(OpenInput());
    options.playMode = 1;
    SetName("");
    backgroundId = 4;
  }
  void TearDown() override {
    fastSlowShown = 0;
    ResetPressTiming();
    CloseInput();
    HeadlessResetInput();
    CloseScreen();
  }
  static void SetName(const std::string &name) {
    options.name.fill('\0');
    for (size_t i = 0; i < name.size() && i < 4; ++i) options.name[i] = name[i];
  }
  // A single play of 200 notes: 150 YELL, 30 YeLL, 10 SO.., 5 FAIL, 3 FaiL, 2 MISS.
  void SinglePlay(int side = 0) {
    stats[kStatMaxRaw + side] = 400000;
    stats[kStatRaw + side] = 300000;
    stats[kStatScoreBase] = 200000;
    stats[kStatNotes + side] = 200;
    const int32_t counts[6] = {150, 30, 10, 5, 3, 2};
    for (int j = 0; j < 6; ++j) stats[StatCountSlot(j + 1, side)] = counts[j];
    stats[kStatSaveAllowed] = 1;
  }
  // One frame, as the shell runs it; 1 when the player left.
  int Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
    const ResultsResult r = ResultsTick(stats);
    ResultsDraw(stats);
    return r == ResultsResult::kLeave ? 1 : 0;
  }
  int Press(int code) {
    HeadlessKeyDown(code);
    int left = Frame();
    HeadlessKeyUp(code);
    return left | Frame();
  }
  // True when every non-black pixel of the font picture's rectangle is at (x, y).
  static bool SpriteAt(skin::Rect r, int32_t x, int32_t y) {
    int compared = 0;
    for (int dy = 0; dy < r.Height(); ++dy) {
      for (int dx = 0; dx < r.Width(); ++dx) {
        const uint32_t want = FontSurface->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
        if (want == 0 || x + dx < 0 || y + dy < 0 || x + dx >= 640 || y + dy >= 480) continue;
        ++compared;
        if ((backBuffer->Pixel(x + dx, y + dy) & 0xFFFFFF) != want) return false;
      }
    }
    return compared > 0;
  }
  // The score a side shows, read back from its seven big digits.
  static std::string ShownScore(int side) {
    std::string out;
    for (int k = 0; k < 7; ++k) {
      char found = '?';
      for (int d = 0; d < 10 && found == '?'; ++d)
        if (SpriteAt(skin::BigDigitRect(d), (side == 0 ? 20 : 340) + 40 * k, 400)) found = static_cast<char>('0' + d);
      out += found;
    }
    return out;
  }
  // Digits of a count in text style 5 starting at x.
  static bool CountAt(const std::string &digits, int32_t x, int32_t y) {
    for (size_t i = 0; i < digits.size(); ++i)
      if (!SpriteAt(skin::GlyphRect(5, static_cast<unsigned char>(digits[i])), x + 18 * static_cast<int32_t>(i), y))
        return false;
    return true;
  }
};

TEST_F(ResultsScreenTest, GradeCountsAndTheScoreCountingToItsTarget) {
  SinglePlay();
  ResultsStart(stats);
  // First frame: 16 ms, progress 5; the score steps (150000 - 0) / 100 + 1909.
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(ShownScore(0), "0003409");
  // (150 + 30 / 2) x 14 / 200 = 11: grade 3, "B".
  EXPECT_EQ(stats[kStatGrade], 3);
  EXPECT_EQ(stats[kStatGrade + 1], 0) << "the second side is not shown in single play";
  std::string last = ShownScore(0);
  int frames = 1;
  while (ShownScore(0) != "0150000" && frames < 400) {
    EXPECT_EQ(Frame(), 0);
    ++frames;
    EXPECT_GE(ShownScore(0), last) << "the shown score never goes down";
    last = ShownScore(0);
  }
  EXPECT_EQ(ShownScore(0), "0150000");
  EXPECT_GT(frames, 20);
  Frame();
  EXPECT_EQ(ShownScore(0), "0150000") << "it stays at the target";
  // Slid in: the grade at 650 - 640, the counts right-aligned at 210.
  EXPECT_TRUE(SpriteAt(skin::GradeRect(3), 10, 285));
  EXPECT_TRUE(CountAt("200", 210 - 54, 55));
  EXPECT_TRUE(CountAt("150", 210 - 54, 110));
  EXPECT_TRUE(CountAt("30", 210 - 36, 150));
  EXPECT_TRUE(CountAt("2", 210 - 18, 310));
  EXPECT_TRUE(SpriteAt(skin::SideLabelRect(0), 70, 15));
  EXPECT_FALSE(SpriteAt(skin::SideLabelRect(1), 470, 15));
  for (int row = 0; row < 7; ++row) {
    const int32_t y[7] = {50, 105, 145, 185, 222, 265, 305};
    EXPECT_TRUE(SpriteAt(skin::ResultLabelRect(row), 235, y[row])) << row;
  }
  SaveScreenshot("results_single");
}

TEST_F(ResultsScreenTest, CountsAndGradeSlideInWithProgress) {
  SinglePlay();
  ResultsStart(stats);
  Frame(150);  // progress 50
  EXPECT_TRUE(SpriteAt(skin::GradeRect(3), 650 - 320, 285));
  EXPECT_TRUE(CountAt("200", 105 - 54, 55));
  Frame(150);
  EXPECT_TRUE(SpriteAt(skin::GradeRect(3), 10, 285));
  Frame(500);
  EXPECT_TRUE(SpriteAt(skin::GradeRect(3), 10, 285)) << "progress stops at 100";
}

TEST_F(ResultsScreenTest, NameEntryLimitsAndSelect) {
  SinglePlay();
  ResultsStart(stats);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Press(kEnter), 0) << "an empty name keeps the screen";
  EXPECT_EQ(Press(kBackspace), 0);
  EXPECT_STREQ(options.name.data(), "");
  for (int code : {kA, kB, kC, kD, kE}) EXPECT_EQ(Press(code), 0);
  EXPECT_STREQ(options.name.data(), "ABCD") << "a fifth character is ignored";
  // In the prompt's field, since no name was kept.
  const int32_t fieldX = kNamePromptPanel.left + 10, fieldY = kNamePromptPanel.top + 28;
  EXPECT_TRUE(SpriteAt(skin::GlyphRect(6, 'A'), fieldX, fieldY));
  EXPECT_TRUE(SpriteAt(skin::GlyphRect(6, 'D'), fieldX + 3 * 29, fieldY));
  SaveScreenshot("results_name");
  EXPECT_EQ(Press(kBackspace), 0);
  EXPECT_STREQ(options.name.data(), "ABC");
  EXPECT_FALSE(SpriteAt(skin::GlyphRect(6, 'D'), fieldX + 3 * 29, fieldY));
  HeadlessKeyDown(kEnter);
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(std::string(options.name.data(), 4), "ABC ") << "padded to four";
  EXPECT_EQ(stats[kStatSaveAllowed], 1);
}

// A 5 ms tap at 1,000 frames a second types one character, takes one back,
// or leaves.
TEST_F(ResultsScreenTest, FiveMillisecondTapsActOnce) {
  struct Case {
    int key;
    const char *before, *after;
    bool leaves;
  } cases[] = {
      {kA, "B", "BA", false},     {kE, "", "E", false}, {kBackspace, "ABC", "AB", false},
      {kEnter, "AB", "AB  ", true}, {kEscape, "AB", "AB", true},
  };
  for (const Case &c : cases) {
    SinglePlay();
    SetName(c.before);
    ResultsStart(stats);
    int leaves = 0;
    TapAndRun(c.key, 0, 150, [&] { leaves += ResultsTick(stats) == ResultsResult::kLeave; });
    EXPECT_EQ(std::string(options.name.data()), c.after) << "key " << c.key;
    EXPECT_EQ(leaves > 0, c.leaves) << "key " << c.key;
    EXPECT_EQ(stats[kStatSaveAllowed], c.key == kEscape ? 0 : 1) << "key " << c.key;
  }
}

// Whether a name is needed decides the prompt: a ranked result with no name
// kept shows it, with the field holding what was typed; a kept name or an
// unranked result leave the panel's place as the screen is without it.
TEST_F(ResultsScreenTest, NamePromptOnlyWhenANameIsNeeded) {
  const NamePromptBox &b = kNamePromptPanel;
  auto frameIntact = [&] {
    for (int32_t x = b.left; x <= b.right; ++x)
      for (int32_t y : {b.top, b.top + 1, b.bottom - 1, b.bottom})
        if ((backBuffer->Pixel(x, y) & 0xFFFFFF) != kNamePromptFrame) return false;
    for (int32_t y = b.top; y <= b.bottom; ++y)
      for (int32_t x : {b.left, b.left + 1, b.right - 1, b.right})
        if ((backBuffer->Pixel(x, y) & 0xFFFFFF) != kNamePromptFrame) return false;
    return true;
  };
  auto picture = [] {
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) px.push_back(backBuffer->Pixel(x, y) & 0xFFFFFF);
    return px;
  };
  auto outside = [&](const std::vector<uint32_t> &a, const std::vector<uint32_t> &c) {
    int differ = 0;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x)
        if ((x < b.left || x > b.right || y < b.top || y > b.bottom) && a[y * 640 + x] != c[y * 640 + x]) ++differ;
    return differ;
  };
  auto settle = [&](const char *name, int32_t allowed) {
    stats.fill(0);
    SinglePlay();
    stats[kStatSaveAllowed] = allowed;
    SetName(name);
    ResultsStart(stats);
    for (int i = 0; i < 120; ++i) Frame();
  };
  settle("", 0);
  const std::vector<uint32_t> unranked = picture();
  EXPECT_FALSE(frameIntact()) << "no prompt without a ranking";
  settle("AB", 1);
  EXPECT_FALSE(frameIntact()) << "no prompt once a name is kept";
  EXPECT_TRUE(SpriteAt(skin::GlyphRect(6, 'A'), 25, 364)) << "the kept name is shown as before";
  settle("", 1);
  EXPECT_TRUE(frameIntact()) << "nothing drawn over the prompt's frame";
  EXPECT_EQ(outside(picture(), unranked), 0) << "the prompt stays inside its panel";
  const std::vector<uint32_t> empty = picture();
  for (int code : {kC, kA, kB}) EXPECT_EQ(Press(code), 0);
  const int32_t fieldX = b.left + 10, fieldY = b.top + 28;
  EXPECT_TRUE(SpriteAt(skin::GlyphRect(6, 'C'), fieldX, fieldY));
  EXPECT_TRUE(SpriteAt(skin::GlyphRect(6, 'B'), fieldX + 2 * 29, fieldY));
  EXPECT_FALSE(SpriteAt(skin::GlyphRect(6, 'C'), 25, 364)) << "the typed text is in the field only";
  // The cursor follows the text: after "CAB" it lights the fourth cell.
  const int32_t cursorX = fieldX + 3 * 29 + 1;
  EXPECT_EQ(backBuffer->Pixel(cursorX + 1, fieldY + 14) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(empty[(fieldY + 14) * 640 + cursorX + 1], 0xFFFFFFu) << "the empty field has it in the first cell";
  EXPECT_TRUE(frameIntact());
  EXPECT_EQ(outside(picture(), unranked), 0);
  SaveScreenshot("results_name_prompt");
  // Each help line fits between the frame's sides.
  for (const char *line : kNamePromptHelp) EXPECT_LE(fieldX + MeasureGdiText(line), b.right - 2) << line;
}

// A newcomer's first ranked play: the name typed at the prompt and Enter
// rank the score under that name in the chart's record; Escape leaves the
// play counted and the ranking empty.
TEST_F(ResultsScreenTest, NameTypedAtThePromptIsTheRecordsName) {
  const std::string dir = std::string(KVO_BINARY_DIR) + "/results-name-" + std::to_string(getpid()) + "/";
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_TRUE(CreateDirectory(dir));
  options.scoreFolder = 0;
  unrankedCounter = 0;
  scoreFolder = dir + "SCORE_FILES/";
  struct Case {
    std::vector<int> keys;
    const char *ranked;  // SCORE/1's name, "" when nothing is ranked
  } cases[] = {{{kD, kA, kB, kEnter}, "DAB"}, {{kE, kEscape}, ""}, {{kEscape}, ""}};
  int n = 0;
  for (const Case &c : cases) {
    const std::string chartPath = dir + "chart" + std::to_string(n++) + ".bms";
    ASSERT_TRUE(WriteFileAtomic(chartPath, "#TITLE song\n#BPM 120\n#PLAYER 1\n#00111:0101\n"));
    stats.fill(0);
    SinglePlay();
    stats[kStatNotes] = 2;
    stats[kStatMaxRaw] = stats[kStatScoreBase] = 200000;
    stats[kStatRaw] = 150000;
    SetName("");
    ResultsStart(stats);
    int left = 0;
    for (int key : c.keys) left += Press(key);
    EXPECT_EQ(left, 1) << c.ranked;
    Chart *chart = LoadChart(chartPath, false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
    ASSERT_NE(chart, nullptr);
    SaveChartRecord(stats, chart);
    FreeChart(chart);
    ProfileDocument doc;
    LoadProfile(ChartRecordPath(chartPath), doc);
    std::string line, played;
    EXPECT_TRUE(ProfileGet(doc, "INFO", "PLAYCOUNT", played));
    EXPECT_EQ(played, "1") << "the play is counted either way";
    const bool has = ProfileGet(doc, "SCORE", "1", line);
    if (*c.ranked == 0) {
      EXPECT_FALSE(has && !line.empty()) << line;
    } else {
      RankingEntry e;
      ASSERT_TRUE(has);
      ASSERT_TRUE(ParseRankingLine(line, 0, e)) << line;
      EXPECT_EQ(e.name.substr(0, e.name.find(' ')), c.ranked);
      EXPECT_EQ(e.score, PlayScore(stats, 0));
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(ResultsScreenTest, NameSettingIsCutAtItsFirstSpaceAndCleaned) {
  SinglePlay();
  SetName("X:Y ");
  ResultsStart(stats);
  EXPECT_STREQ(options.name.data(), "XY");
  SetName("Q  Z");
  ResultsStart(stats);
  EXPECT_STREQ(options.name.data(), "Q");
  EXPECT_EQ(Press(kEnter), 1);
  EXPECT_EQ(std::string(options.name.data(), 4), "Q   ");
}

TEST_F(ResultsScreenTest, CancelLeavesAtOnceWithoutRanking) {
  SinglePlay();
  SetName("AB");
  ResultsStart(stats);
  HeadlessKeyDown(kEscape);
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(stats[kStatSaveAllowed], 0);
}

TEST_F(ResultsScreenTest, UnrankedResultHasNoNameLineAndSelectLeaves) {
  SinglePlay();
  stats[kStatSaveAllowed] = 0;
  ResultsStart(stats);
  Frame();
  EXPECT_EQ(Press(kA), 0);
  EXPECT_STREQ(options.name.data(), "") << "nothing is typed without a ranking";
  EXPECT_FALSE(SpriteAt(skin::GlyphRect(6, 'A'), 25, 364));
  EXPECT_EQ(Press(kEnter), 1);
}

TEST_F(ResultsScreenTest, EvenPlayModesShowTwoColumnsCountingTogether) {
  options.playMode = 2;
  SinglePlay(0);
  SinglePlay(1);
  stats[kStatRaw + 1] = 100000;  // side 1: 50000
  stats[StatCountSlot(kSo, 1)] = 0;
  stats[StatCountSlot(kFail, 1)] = 0;
  stats[StatCountSlot(kMiss, 1)] = 0;
  stats[StatCountSlot(kYell, 1)] = 20;
  stats[StatCountSlot(kYell2, 1)] = 180;
  ResultsStart(stats);
  Frame();
  EXPECT_EQ(ShownScore(0), "0003409");
  EXPECT_EQ(ShownScore(1), "0002409");
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(ShownScore(0), "0150000");
  EXPECT_EQ(ShownScore(1), "0050000");
  EXPECT_EQ(stats[kStatGrade], 3);
  EXPECT_EQ(stats[kStatGrade + 1], 1) << "no SO.., FAIL or MISS and YELL + YeLL = notes";
  EXPECT_TRUE(SpriteAt(skin::SideLabelRect(1), 470, 15));
  EXPECT_TRUE(SpriteAt(skin::GradeRect(1), 640 - 72, 285));
  EXPECT_TRUE(CountAt("200", 430, 55)) << "side 1 is left-aligned from 640 - 210";
  EXPECT_TRUE(CountAt("180", 430, 150));
  SaveScreenshot("results_double");
}

TEST_F(ResultsScreenTest, FailedResultAndTheEndlessScore) {
  // A failed play: the fail background, grade F.
  backgroundId = 5;
  SinglePlay();
  const int32_t counts[6] = {20, 10, 20, 30, 10, 120};
  for (int j = 0; j < 6; ++j) stats[StatCountSlot(j + 1, 0)] = counts[j];
  stats[kStatRaw] = 30000;
  stats[kStatSaveAllowed] = 0;
  ResultsStart(stats);
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(stats[kStatGrade], 7);
  EXPECT_TRUE(SpriteAt(skin::GradeRect(7), 10, 285));
  EXPECT_EQ(ShownScore(0), "0015000");
  SaveScreenshot("results_failed");
  // Endless run: 15 x YELL + 7 x YeLL + max combo, and no grade.
  backgroundId = 4;
  stats.fill(0);
  stats[kStatMaxRaw] = stats[kStatMaxRaw + 1] = 1;
  stats[kStatNotes] = 1000;
  stats[StatCountSlot(kYell, 0)] = 900;
  stats[StatCountSlot(kYell2, 0)] = 100;
  stats[kStatMaxCombo] = 640;
  stats[kStatGrade] = 6;
  ResultsStart(stats);
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(ShownScore(0), "0014840");
  EXPECT_EQ(stats[kStatGrade], 6) << "the endless run has no grade";
  for (int g = 0; g < 8; ++g) EXPECT_FALSE(SpriteAt(skin::GradeRect(g), 10, 285));
}

}  // namespace

// With FASTSLOW the screen shows the FAST and SLOW counts and the play's press
// errors as bars of 5 ms: early ones blue left of the dotted 0 ms line, late
// ones red right of it, the tallest bin at full height. Without it the corner
// stays as before.
TEST_F(ResultsScreenTest, FastSlowCountsAndTheErrorHistogram) {
  SinglePlay();
  ResetPressTiming();
  // A late-leaning spread: most presses 5-9 ms late, fewer farther out, one
  // beyond the range (drawn in the last bin).
  const struct {
    int16_t error;
    int count;
  } spread[] = {{-42, 2}, {-23, 5}, {-12, 9}, {-3, 14}, {0, 18}, {7, 30}, {13, 16}, {26, 7}, {48, 3}, {400, 1}};
  for (const auto &b : spread) {
    for (int i = 0; i < b.count; ++i) RecordPressError(0, b.error == 0 ? kYell : kYell2, b.error);
  }
  ASSERT_EQ(pressTiming.fast[0], 30);
  ASSERT_EQ(pressTiming.slow[0], 57);
  auto run = [&] {
    ResultsStart(stats);
    for (int i = 0; i < 40; ++i) Frame();
  };
  constexpr int32_t left = 404, top = 90, bottom = 240;
  auto lit = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += (backBuffer->Pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  // The corner as the screen draws it: without the option the play's
  // errors change nothing there.
  auto corner = [&] {
    std::vector<uint32_t> px;
    for (int32_t y = top - 24; y < bottom + 24; ++y)
      for (int32_t x = left - 2; x < left + 234; ++x) px.push_back(backBuffer->Pixel(x, y));
    return px;
  };
  fastSlowShown = 0;
  run();
  const std::vector<uint32_t> off = corner();
  const PressTiming kept = pressTiming;
  ResetPressTiming();
  run();
  EXPECT_TRUE(corner() == off) << "the errors are not drawn without the option";
  pressTiming = kept;

  fastSlowShown = 1;
  run();
  SaveScreenshot("results_fast_slow_histogram");
  EXPECT_FALSE(corner() == off);
  // Bar heights, bottom up, in the column of a bin.
  auto height = [&](int32_t bin) {
    int32_t h = 0;
    while (h < bottom - top && (backBuffer->Pixel(left + bin * 4, bottom - 1 - h) & 0xFFFFFF) != 0) ++h;
    return h;
  };
  EXPECT_EQ(height(29 + 1), 146) << "7 ms late, the tallest bin";
  EXPECT_EQ(height(29), 146 * 18 / 30) << "0 ms";
  EXPECT_EQ(height(29 - 1), 146 * 14 / 30) << "-3 ms";
  EXPECT_EQ(height(29 - 9), 146 * 2 / 30) << "-42 ms";
  EXPECT_EQ(height(57), 146 * 1 / 30 > 0 ? 146 * 1 / 30 : 1) << "beyond the range: the last bin";
  EXPECT_EQ(height(29 + 3), 0) << "15-19 ms: none";
  const uint32_t early = backBuffer->Pixel(left + 28 * 4, bottom - 2) & 0xFFFFFF;
  const uint32_t late = backBuffer->Pixel(left + 30 * 4, bottom - 2) & 0xFFFFFF;
  EXPECT_GT(early & 0xFF, (early >> 16) & 0xFF) << "early bars are blue";
  EXPECT_GT((late >> 16) & 0xFF, late & 0xFF) << "late bars are red";
  EXPECT_GT(lit(left, top - 24, left + 80, top - 6), 0) << "the FAST count";
  EXPECT_GT(lit(left + 150, top - 24, left + 232, top - 6), 0) << "the SLOW count";
}

