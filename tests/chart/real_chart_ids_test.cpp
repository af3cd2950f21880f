// Charts as real libraries write them: every object id in the chart's base
// (tempo and picture ids too; base 62 after #BASE 62), the invisible notes of
// keys 6 and 7, a byte-order mark and tab separators, and the whole family of
// random and switch blocks, nested. Each fixture states its rule in its
// ignored lines; a case loads it with the draws given and compares every
// event, the header the parser's scan made, and the warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "chart/tempo_map.h"
#include "chart_test_util.h"

namespace {

struct Event {
  int32_t position, kind, value, hidden;
  bool operator==(const Event &) const = default;
};

void PrintTo(const Event &e, std::ostream *os) {
  *os << "{" << e.position << ", kind " << e.kind << ", value " << e.value << (e.hidden ? ", hidden" : "") << "}";
}

std::vector<Event> EventsOf(const Chart &c) {
  std::vector<Event> out;
  for (const ChartEvent &e : c.events) out.push_back({e.position, e.kind, e.value, e.hidden});
  std::sort(out.begin(), out.end(), [](const Event &a, const Event &b) {
    return std::tie(a.position, a.kind, a.value) < std::tie(b.position, b.kind, b.value);
  });
  return out;
}

std::vector<std::string> WarningIds(const Chart &c) {
  std::vector<std::string> out;
  for (const ChartWarning &w : c.warnings) out.push_back(w.id);
  return out;
}

constexpr int32_t M1 = 2048, M2 = 3072, M3 = 4096, M4 = 5120;  // measure starts

struct Case {
  const char *fixture;
  std::vector<uint32_t> draws;  // the generator's values, then 0
  std::vector<Event> events;
  std::string title;
  size_t drawsTaken;
};

TEST(RealChartIds, FixturesLoadAsWritten) {
  const Case cases[] = {
      {"base36_tempo_ids.bms",
       {},
       {{M1, 1, 1, 0}, {M1, kKindBgaBase, 16, 0}, {M1, kKindExtendedTempo, 16, 0}, {M2, 1, 1, 0},
        {M3, 1, 1, 0}, {M3, kKindExtendedTempo, 36, 0}, {M4, 1, 1, 0}},
       "base 36 tempos", 0},
      {"invisible_keys67.bme",
       {},
       {{M1 - 1, 1, 1, 1}, {M1 - 1, 6, 2, 1}, {M1 - 1, 7, 1, 1}, {M1 - 1, 14, 2, 1}, {M2 - 1, 15, 1, 1}},
       "", 0},
      {"byte_order_mark.bms", {}, {{M1, 1, 1, 0}}, "Marked", 0},
      {"tab_separator.bms", {}, {{M1, 1, 60, 0}, {M1 + 1, kKindStop, 1, 0}}, "Tabbed", 0},
      {"random_nested.bms", {0, 0}, {{M1, 0, 1, 0}, {M1, 1, 1, 0}, {M1, 3, 1, 0}, {M1, 7, 1, 0}}, "One", 2},
      {"random_nested.bms", {0, 1}, {{M1, 0, 1, 0}, {M1, 1, 1, 0}, {M1, 4, 1, 0}, {M1, 7, 1, 0}}, "One", 2},
      {"random_nested.bms", {4, 5}, {{M1, 0, 1, 0}, {M1, 1, 1, 0}, {M1, 5, 1, 0}, {M1, 7, 1, 0}}, "One", 2},
      {"random_nested.bms", {1}, {{M1, 0, 1, 0}, {M1, 2, 2, 0}, {M1, 7, 1, 0}}, "Two", 1},
      {"switch_fallthrough.bms", {0}, {{M1, 1, 1, 0}, {M1, 2, 1, 0}, {M1, 6, 1, 0}}, "", 1},
      {"switch_fallthrough.bms", {1}, {{M1, 2, 1, 0}, {M1, 6, 1, 0}}, "", 1},
      {"switch_fallthrough.bms", {2}, {{M1, 3, 1, 0}, {M1, 4, 1, 0}, {M1, 6, 1, 0}}, "", 1},
      {"switch_fallthrough.bms", {3}, {{M1, 4, 1, 0}, {M1, 6, 1, 0}}, "", 1},
      {"base62_ids.bms",
       {},
       {{M1, 1, 10, 0}, {M1, kKindBgaBase, 98, 0}, {M1, kKindExtendedTempo, 37, 0}, {M1 + 1, kKindStop, 3817, 0},
        {M1 + 512, kKindLongNoteStart, 36, 1}, {M2, kKindBackgroundSound, 3843, 0}},
       "base 62", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.fixture + std::string(" first draw ") + (k.draws.empty() ? "none" : std::to_string(k.draws[0])));
    ResetChartOptions();
    options.playMode = 3;  // no second-side copies of the single charts
    ScriptedRandom random{k.draws};
    ChartPtr c(LoadChart(Fixture(k.fixture), false, SetOptions(), random.Source()));
    ASSERT_TRUE(c);
    EXPECT_EQ(EventsOf(*c), k.events);
    EXPECT_EQ(Text(c->header.title), k.title);
    for (const ChartWarning &w : c->warnings) ADD_FAILURE() << "line " << w.line << ": " << w.id << ": " << w.text;
    // Block draws come first, one per #RANDOM or #SWITCH read; the rest of
    // the load draws after them.
    EXPECT_EQ(random.draws[0], std::min(k.drawsTaken, k.draws.size()));
  }
}

TEST(RealChartIds, DefinitionsFollowTheirIdsAndBranches) {
  ResetChartOptions();
  ChartPtr tempos = LoadFile(Fixture("base36_tempo_ids.bms"), false);
  ASSERT_TRUE(tempos);
  EXPECT_EQ(tempos->bpmValue[16], 240.0f);
  EXPECT_EQ(tempos->bpmValue[36], 60.0f);
  EXPECT_EQ(tempos->bmpFile[16], "pic.bmp");
  // Measure 0 and the lead-in at 120, measure 1 at 240, measures 2 on at 60.
  const TempoMap map = BuildTempoMap(*tempos);
  EXPECT_DOUBLE_EQ(TempoMapMs(map, M1), 4000.0);
  EXPECT_DOUBLE_EQ(TempoMapMs(map, M2), 5000.0);
  EXPECT_DOUBLE_EQ(TempoMapMs(map, M3), 6000.0);
  EXPECT_DOUBLE_EQ(TempoMapMs(map, M4), 10000.0);

  ChartPtr tabbed = LoadFile(Fixture("tab_separator.bms"), false);
  ASSERT_TRUE(tabbed);
  EXPECT_EQ(tabbed->wavFile[60], "Cymbals.wav");
  EXPECT_EQ(tabbed->stopValue[1], 96);
  EXPECT_EQ(tabbed->header.bpm, 140.0f);

  ChartPtr marked = LoadFile(Fixture("byte_order_mark.bms"), false);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->header.bpm, 150.0f);

  ChartPtr base62 = LoadFile(Fixture("base62_ids.bms"), false);
  ASSERT_TRUE(base62);
  EXPECT_EQ(base62->idBase, 62);
  EXPECT_EQ(base62->wavFile[10], "upper.wav");
  EXPECT_EQ(base62->wavFile[36], "lower.wav");
  EXPECT_EQ(base62->wavFile[3843], "last.wav");
  EXPECT_EQ(base62->bpmValue[37], 180.0f);
  EXPECT_EQ(base62->stopValue[3817], 48);
  EXPECT_EQ(base62->bmpFile[98], "pic.bmp");
  EXPECT_EQ(base62->lnEndObject, 3843);
  ASSERT_EQ(base62->longNotes.size(), 1u);
  EXPECT_EQ(base62->longNotes[0].start, M1 + 512);
  EXPECT_EQ(base62->longNotes[0].end, M2 + 1);
  // Without #BASE 62 the same ids are base 36: 0a is 0A, the later one counts.
  ChartPtr base36 = Load("#WAV0A upper.wav\n#WAV0a lower.wav\n#BASE 36\n#00111:0a\n", false);
  ASSERT_TRUE(base36);
  EXPECT_EQ(base36->idBase, 36);
  EXPECT_EQ(base36->wavFile[10], "lower.wav");
  EXPECT_EQ(base36->wavFile[36], "");
  ASSERT_EQ(base36->events.size(), 1u);
  EXPECT_EQ(base36->events[0].value, 10);

  for (uint32_t draw : {0u, 1u}) {
    ScriptedRandom random{{draw}};
    ChartPtr c(LoadChart(Fixture("random_nested.bms"), false, SetOptions(), random.Source()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->wavFile[2], draw == 1 ? "two.wav" : "") << draw;
  }
}

TEST(RealChartIds, InvisibleNotesOfKeysSixAndSevenNeverCount) {
  ResetChartOptions();
  options.playMode = 3;
  ChartPtr c = LoadFile(Fixture("invisible_keys67.bme"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->notes1P + c->notes2P, 0);
  for (const ChartEvent &e : c->events) {
    EXPECT_EQ(e.judgement, kJudgementNever);
    EXPECT_EQ(e.isNote, 0);
  }
}

// What the song list shows of a chart with random blocks: the same scan,
// taking the first branch of every block.
TEST(RealChartIds, SongListScanTakesTheFirstBranches) {
  ResetChartOptions();
  SongHeader h{};
  ScanHeaderBytes(kTestChartPath, "#RANDOM 2\n#IF 2\n#TITLE two\n#PLAYER 3\n#ELSE\n#TITLE one\n#ENDIF\n", h, nullptr);
  EXPECT_EQ(Text(h.title), "one");
  EXPECT_EQ(h.player, 1);
  // A drawn branch: the scan reads as the parser would with these draws.
  ScriptedRandom random{{1}};
  ScanHeaderBytes(kTestChartPath, "#RANDOM 2\n#IF 2\n#TITLE two\n#00158:01\n#ELSE\n#TITLE one\n#ENDIF\n", h, nullptr,
                  "", random.Source());
  EXPECT_EQ(Text(h.title), "two");
  EXPECT_EQ(h.hasLongNotes, 1);
  EXPECT_EQ(h.sevenKey, 1);
}

// Block commands out of place and nesting past the bound: warned, and the
// lines around them read as they would without them.
TEST(RealChartIds, BrokenAndHostileBlocks) {
  struct Broken {
    const char *text;
    std::vector<int32_t> lanes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"#ENDIF\n#ELSE\n#CASE 1\n#ENDSW\n#ENDRANDOM\n#00111:01\n", {1},
       {"unmatched-block", "unmatched-block", "unmatched-block", "unmatched-block", "unmatched-block"}},
      // An #IF with no random takes nothing, and its #ELSE everything.
      {"#IF 1\n#00111:01\n#ELSE\n#00112:01\n#ENDIF\n", {2}, {"if-without-random"}},
      // An #ENDIF closes a random opened in its branch, and an #ELSE finds
      // its #IF below it.
      {"#RANDOM 1\n#IF 1\n#RANDOM 1\n#IF 2\n#00111:01\n#ENDIF\n#ELSE\n#00112:01\n#ENDIF\n#00113:01\n", {3}, {}},
      // #IF inside #IF without a new random tests the same value.
      {"#RANDOM 1\n#IF 1\n#IF 1\n#00111:01\n#ENDIF\n#IF 2\n#00112:01\n#ENDIF\n#ENDIF\n#00113:01\n", {1, 3}, {}},
      // A #SKIP in a case not taken does not end the switch.
      {"#SETSWITCH 2\n#CASE 1\n#SKIP\n#CASE 2\n#00111:01\n#ENDSW\n", {1}, {}},
  };
  for (const Broken &k : cases) {
    ResetChartOptions();
    ChartPtr c = Load(k.text, false);
    ASSERT_TRUE(c);
    std::vector<int32_t> lanes;
    for (const ChartEvent &e : c->events) lanes.push_back(e.kind);
    std::sort(lanes.begin(), lanes.end());
    EXPECT_EQ(lanes, k.lanes) << k.text;
    EXPECT_EQ(WarningIds(*c), k.warnings) << k.text;
  }

  // Two hundred thousand nested blocks: bounded memory, a warning where the
  // bound is passed, and the line after all of them closed is read.
  std::string deep = "#RANDOM 1\n";
  for (int i = 0; i < 100000; ++i) deep += "#IF 1\n#SWITCH 2\n";
  deep += "#00111:01\n";
  for (int i = 0; i < 100000; ++i) deep += "#ENDSW\n#ENDIF\n";
  deep += "#00112:01\n";
  ResetChartOptions();
  ChartPtr c = Load(deep, false);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->events.size(), 1u);
  EXPECT_EQ(c->events[0].kind, 2);
  ASSERT_FALSE(c->warnings.empty());
  EXPECT_EQ(c->warnings[0].id, std::string(kWarningBlocksTooDeep));
}

}  // namespace
