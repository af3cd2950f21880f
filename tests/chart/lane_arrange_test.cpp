// The lane arrangement moves notes between lanes only as the NOTE option
// says: mirror tables, a permutation per chart or per measure, and per-note
// draws that never stack notes or put one inside a long note.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "chart_test_util.h"

namespace {

const char *const kKeyChannel[8] = {"16", "11", "12", "13", "14", "15", "18", "19"};
const char *const kLongChannel[8] = {"56", "51", "52", "53", "54", "55", "58", "59"};

// One note per lane 0..7 (lane L in slot L), first side.
std::string OnePerLane() {
  std::string text;
  for (int lane = 0; lane < 8; ++lane) {
    std::string pairs(16, '0');
    pairs[2 * lane + 1] = '1';
    text += std::string("#001") + kKeyChannel[lane] + ":" + pairs + "\n";
  }
  return text;
}

std::map<int, int> LaneBySlot(const Chart &c) {  // slot (position) -> lane
  std::map<int, int> out;
  for (const ChartEvent &e : c.events)
    if (e.kind < kLanes) out[(e.position - 2048) / 128] = e.kind;
  return out;
}

// A dense seven-key chart: up to three notes per slot on keys 1-7 and long
// notes on two lanes in every third measure, `measures` measures long.
std::string DenseChart(uint32_t seed, int measures, int keys = 7) {
  std::mt19937 rng(seed);
  std::string text = "#BPM 150\n";
  for (int m = 0; m < measures; ++m) {
    std::array<std::string, 8> notes, longs;
    for (auto &s : notes) s.assign(32, '0');
    for (auto &s : longs) s.assign(32, '0');
    std::set<int> longLanes;
    if (m % 3 == 0) {
      while (longLanes.size() < 2) longLanes.insert(1 + static_cast<int>(rng() % keys));
      for (int lane : longLanes)
        for (int slot = 2; slot < 8; ++slot) longs[lane][2 * slot + 1] = '2';
    }
    for (int slot = 0; slot < 16; ++slot) {
      int count = static_cast<int>(rng() % 4);
      for (int k = 0; k < count; ++k) {
        int lane = 1 + static_cast<int>(rng() % keys);
        if (longLanes.count(lane) && slot >= 2 && slot <= 8) continue;
        notes[lane][2 * slot + 1] = '1';
      }
      if (rng() % 8 == 0) notes[0][2 * slot + 1] = '3';  // scratch
    }
    char head[16];
    for (int lane = 0; lane < 8; ++lane) {
      std::snprintf(head, sizeof head, "#%03d%s:", m, kKeyChannel[lane]);
      text += head + notes[lane] + "\n";
      if (longLanes.count(lane)) {
        std::snprintf(head, sizeof head, "#%03d%s:", m, kLongChannel[lane]);
        text += head + longs[lane] + "\n";
      }
    }
  }
  return text;
}

TEST(Mirror, SinglePlaySevenKeysScratchFixed) {
  ResetChartOptions();
  options.note = 1;
  ChartPtr c = Load(OnePerLane());
  std::map<int, int> got = LaneBySlot(*c);
  std::map<int, int> want = {{0, 0}, {1, 7}, {2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}, {7, 1}};
  EXPECT_EQ(got, want);
}

TEST(Mirror, ScratchIncludedAndFiveKeys) {
  ResetChartOptions();
  options.note = 1;
  playModifiers.bytes[kScratchVariationByte] = 1;
  EXPECT_EQ(LaneBySlot(*Load(OnePerLane())),
            (std::map<int, int>{{0, 7}, {1, 6}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}}));
  ResetChartOptions();
  options.note = 1;
  options.keyStyle = 0;
  EXPECT_EQ(LaneBySlot(*Load(OnePerLane())),
            (std::map<int, int>{{0, 0}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 6}, {7, 7}}));
}

TEST(Mirror, DoublePlayFiveKeys) {
  ResetChartOptions();
  options.note = 1;
  options.keyStyle = 0;
  options.playMode = 3;
  ChartPtr c = Load("#PLAYER 3\n#00111:0100\n#00116:0001\n#00126:01\n#00125:01\n");
  std::vector<std::pair<int, int>> got;
  for (const ChartEvent &e : c->events) got.push_back({e.position, e.kind});
  std::sort(got.begin(), got.end());
  // Key 1 of the first player goes to lane 13, the scratches swap, 13 -> 1.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2048, 0}, {2048, 1}, {2048, 13}, {2560, 8}}));
}

TEST(Random, IsAPermutationOfTheKeys) {
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    options.note = 2;
    std::map<int, int> got = LaneBySlot(*Load(OnePerLane()));
    EXPECT_EQ(got[0], 0);  // scratch fixed
    std::set<int> lanes;
    for (auto [slot, lane] : got) lanes.insert(lane);
    EXPECT_EQ(lanes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  }
}

TEST(Random, FiveKeysNeverUseLanesSixAndSeven) {
  std::set<int> used;
  for (int mode : {2, 3, 4}) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      ResetChartOptions();
      SeedGameRandom(seed);
      options.note = static_cast<int8_t>(mode);
      options.keyStyle = 0;
      options.playMode = 2;
      ChartPtr c = Load("#PLAYER 3\n" + DenseChart(seed, 6, 5) +
                        "#00121:0101010101\n#00122:01010101\n#00123:0101\n#00124:01\n#00125:01\n#00118:0Z\n");
      for (const ChartEvent &e : c->events) {
        if (e.kind >= kLanes) continue;
        used.insert(e.kind);
        if (e.value == 35) continue;  // the note written on lane 6
        EXPECT_TRUE(e.kind != 6 && e.kind != 7 && e.kind != 14 && e.kind != 15) << mode << " " << seed;
      }
      for (const LongNote &ln : c->longNotes) EXPECT_TRUE(ln.lane <= 5) << mode << " " << seed;
      // The note written on lane 6 stays there: a fixed lane.
      EXPECT_EQ(EventsOfKind(*c, 6).size(), 1u);
    }
  }
  EXPECT_TRUE(used.count(9) && used.count(13) && used.count(1) && used.count(5));
}

TEST(RandomPerMeasure, LongNotesKeepOneLaneAndMeasuresStayPermutations) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    options.note = 3;
    // A long note on lane 2 from measure 1 to 3, with lane-2 notes after it.
    std::string text = "#LNTYPE 2\n#00152:0001\n#00252:01\n#00352:0100\n#00412:01\n" + OnePerLane();
    ChartPtr c = Load(text);
    ASSERT_EQ(c->longNotes.size(), 1u);
    const LongNote &ln = c->longNotes[0];
    EXPECT_EQ(ln.startMeasure, 1);
    EXPECT_EQ(ln.endMeasure, 3);
    // Measure 1 holds one note per lane: they stay on distinct lanes, and
    // the scratch stays.
    std::set<int> lanes;
    int lane2Target = -1;
    for (const ChartEvent &e : c->events) {
      if (e.kind >= kLanes || e.measure != 1) continue;
      lanes.insert(e.kind);
      if (e.position == 2048 + 256) lane2Target = e.kind;
    }
    EXPECT_EQ(lanes.size(), 8u);
    EXPECT_TRUE(lanes.count(0));
    // Old lane 2 of measure 1 is where the long note went.
    EXPECT_EQ(lane2Target, ln.lane) << seed;
  }
}

void CheckNoStackingOrOverlap(const Chart &c, const std::string &what) {
  std::set<std::pair<int, int>> seen;
  for (const ChartEvent &e : c.events) {
    if (e.kind >= kLanes) continue;
    EXPECT_TRUE(seen.insert({e.position, e.kind}).second) << what << ": two notes at " << e.position;
    for (const LongNote &ln : c.longNotes)
      EXPECT_FALSE(ln.lane == e.kind && ln.start <= e.position && e.position <= ln.end)
          << what << ": note at " << e.position << " inside a long note of lane " << ln.lane;
  }
  for (size_t a = 0; a < c.longNotes.size(); ++a)
    for (size_t b = a + 1; b < c.longNotes.size(); ++b) {
      const LongNote &x = c.longNotes[a], &y = c.longNotes[b];
      EXPECT_FALSE(x.lane == y.lane && x.start <= y.end && y.start <= x.end)
          << what << ": long notes overlap";
    }
}

TEST(RandomPerNote, NeverStacksNotesOrFillsLongNotes) {
  for (int keyStyle : {0, 1}) {
    for (uint32_t seed = 1; seed <= 80; ++seed) {
      ResetChartOptions();
      SeedGameRandom(seed * 7919);
      options.note = 4;
      options.keyStyle = static_cast<int8_t>(keyStyle);
      ChartPtr c = Load(DenseChart(seed, 12, keyStyle ? 7 : 5));
      ASSERT_TRUE(c);
      CheckNoStackingOrOverlap(*c, "seed " + std::to_string(seed));
      for (const ChartEvent &e : c->events)
        if (e.kind < kLanes && e.value == 3) {
          EXPECT_EQ(e.kind, 0);  // the scratch is fixed
        }
    }
  }
}

TEST(RandomPerNote, FallsBackInOrderWhenTheSideIsFull) {
  // Eight notes at one position on a side of seven keys: the last one finds
  // every key taken, tries lanes from 1 upwards, passes the fixed scratch 8
  // and lands on 9.
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    options.note = 4;
    ChartPtr c =
        Load("#00011:01\n#00011:01\n#00012:01\n#00013:01\n#00014:01\n#00015:01\n#00018:01\n#00019:01\n");
    std::multiset<int> lanes;
    for (const ChartEvent &e : c->events) lanes.insert(e.kind);
    EXPECT_EQ(lanes, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7, 9})) << seed;
  }
}

TEST(RandomPerNote, DoublePlayUsesBothSides) {
  std::set<int> lanes;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    options.note = 4;
    options.playMode = 3;
    ChartPtr c = Load("#PLAYER 3\n" + DenseChart(seed, 6));
    CheckNoStackingOrOverlap(*c, "double " + std::to_string(seed));
    for (const ChartEvent &e : c->events)
      if (e.kind < kLanes) lanes.insert(e.kind);
  }
  EXPECT_TRUE(lanes.count(1) && lanes.count(7) && lanes.count(9) && lanes.count(15));
}

TEST(Divide, SingleChartInDoublePlaySplitsBetweenSides) {
  int moved = 0, kept = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    options.playMode = 3;
    options.dpMethod = 0;
    std::map<int, int> got = LaneBySlot(*Load(OnePerLane()));
    for (auto [slot, lane] : got) {
      EXPECT_TRUE(lane == slot || lane == slot + 8);
      (lane == slot ? kept : moved)++;
    }
  }
  EXPECT_GT(moved, 20);
  EXPECT_GT(kept, 20);
}

TEST(Arrangement, QuickLoadLeavesLanesAlone) {
  ResetChartOptions();
  options.note = 1;
  EXPECT_EQ(LaneBySlot(*Load(OnePerLane(), false)),
            (std::map<int, int>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
}



// Long notes held on every lane at once leave later ones nowhere to go:
// their refused draws are skipped in one step. The lanes, the notes and the
// generator after the load are those of a generator that cannot jump, which
// draws every refused number.
std::string CrowdedLongNotes(uint32_t seed, int measures) {
  std::mt19937 rng(seed);
  std::string text = "#PLAYER 3\n#LNTYPE 1\n";
  static const char *kChannels[] = {"51", "52", "53", "54", "55", "56", "58", "59",
                                    "61", "62", "63", "64", "65", "68", "11", "12", "21"};
  for (int m = 0; m < measures; ++m)
    for (const char *ch : kChannels) {
      // Heads and tails at random: every lane is held nearly all the time,
      // by notes whose ends fall at different places on each lane.
      std::string pairs;
      const int n = 8 + static_cast<int>(rng() % 33);
      for (int k = 0; k < n; ++k) pairs += rng() % 3 ? "01" : "00";
      text += "#" + std::string(3 - std::to_string(m).size(), '0') + std::to_string(m) + ch + ":" + pairs + "\n";
    }
  return text;
}

TEST(RandomPerNote, SkippedDrawsMatchDrawingOneByOne) {
  int crowded = 0;  // long notes that kept their lane, which only refusals explain
  for (int playMode : {1, 3}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(playMode * 100 + static_cast<int>(seed));
      const std::string text = CrowdedLongNotes(seed, 8);
      ResetChartOptions();
      options.note = 4;
      options.playMode = static_cast<int8_t>(playMode);
      ChartOptions opts = SetOptions();
      SeedGameRandom(seed);
      ChartPtr skipped(LoadChartBytes(kTestChartPath, text, true, opts, GameChartRandom()));
      const uint32_t afterSkipped = GameRandom();
      SeedGameRandom(seed);
      ChartRandom oneByOne{[](void *) { return GameRandom(); }, nullptr};
      ChartPtr drawn(LoadChartBytes(kTestChartPath, text, true, opts, oneByOne));
      const uint32_t afterDrawn = GameRandom();
      ASSERT_TRUE(skipped && drawn);
      EXPECT_EQ(afterSkipped, afterDrawn);
      ASSERT_EQ(skipped->longNotes.size(), drawn->longNotes.size());
      for (size_t i = 0; i < drawn->longNotes.size(); ++i) {
        EXPECT_EQ(skipped->longNotes[i].lane, drawn->longNotes[i].lane) << i;
        EXPECT_EQ(skipped->longNotes[i].start, drawn->longNotes[i].start) << i;
      }
      ASSERT_EQ(skipped->events.size(), drawn->events.size());
      for (size_t i = 0; i < drawn->events.size(); ++i) EXPECT_EQ(skipped->events[i].kind, drawn->events[i].kind) << i;
      crowded += static_cast<int>(drawn->longNotes.size());
    }
  }
  EXPECT_GT(crowded, 500);
}

TEST(GameRandom, SkippingEqualsDrawing) {
  for (uint64_t count : {0ull, 1ull, 2ull, 3ull, 184ull, 1000ull, 65537ull}) {
    SeedGameRandom(12345);
    for (uint64_t i = 0; i < count; ++i) GameRandom();
    const uint32_t drawn = GameRandom();
    SeedGameRandom(12345);
    SkipGameRandom(count);
    EXPECT_EQ(GameRandom(), drawn) << count;
  }
}

}  // namespace
