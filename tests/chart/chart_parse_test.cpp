// The parser reads definitions with their id decodings, random blocks,
// measure lengths in single precision and channel text, from charts as
// players have them on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "chart/chart_text.h"
#include "chart_test_util.h"
#include "settings/settings.h"

namespace {

using chart_text::Id36;
using chart_text::IdHex;

TEST(ChartIds, Decodings) {
  EXPECT_EQ(Id36('0', '1'), 1);
  EXPECT_EQ(Id36('0', 'a'), 10);
  EXPECT_EQ(Id36('1', '0'), 36);
  EXPECT_EQ(Id36('F', 'Z'), 575);
  EXPECT_EQ(Id36('G', '0'), 576);
  EXPECT_EQ(Id36('z', 'z'), 1295);
  EXPECT_EQ(Id36('G', '1', 'F'), 1);  // the limited form, kept for reference
  EXPECT_EQ(Id36('!', '3'), 3);
  EXPECT_EQ(Id36('3', '!'), 108);
  EXPECT_EQ(IdHex('0', 'a'), 10);
  EXPECT_EQ(IdHex('F', 'F'), 255);
  EXPECT_EQ(IdHex('1', 'G'), 1);
  EXPECT_EQ(IdHex('G', '1'), -1);
}

TEST(ChartParse, Definitions) {
  ResetChartOptions();
  ChartPtr c = Load(
      "#BPM 120\n#wav0a kick.wav\n#WAVG1 x.wav\n#WAVZZ last.wav\n#WAV0a snare.wav\n#BMP10 pic.bmp\n"
      "#BMPG0 bad.bmp\n#BPM0F 222.5\n#STOP10 96\n#STOPZZ 5\n#00109:10\n#00111:G0ZZ\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->header.bpm, 120.0f);
  for (int i = 0; i < kTempoIds; ++i)
    if (i != 15) {
      EXPECT_EQ(c->bpmValue[i], 130.0f) << i;  // #BPM 120 sets no slot
    }
  EXPECT_EQ(c->bpmValue[15], 222.5f);
  EXPECT_EQ(c->bpmValue[0], 130.0f);
  EXPECT_EQ(c->bpmValue[1], 130.0f);
  EXPECT_EQ(c->wavFile[10], "snare.wav");  // the later definition replaces
  EXPECT_EQ(c->wavFile[577], "x.wav");     // G1: full base 36, not key sound 1
  EXPECT_EQ(c->wavFile[1], "");
  EXPECT_EQ(c->wavFile[1295], "last.wav");
  EXPECT_EQ(c->bmpFile[36], "pic.bmp");  // picture ids are base 36 too
  EXPECT_EQ(c->bmpFile[576], "bad.bmp");
  EXPECT_EQ(c->stopValue[36], 96);
  EXPECT_EQ(c->stopValue[1295], 5);
  // Channel 09 pair 10 names the same stop as #STOP10.
  std::vector<ChartEvent> stops = EventsOfKind(*c, kKindStop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].value, 36);
  EXPECT_EQ(stops[0].position, 2048 + 1);
  // G0 and ZZ are notes, not empty pairs.
  std::vector<ChartEvent> notes = EventsOfKind(*c, 1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].value, 576);
  EXPECT_EQ(notes[1].value, 1295);
}

TEST(ChartParse, MeasureLengths) {
  struct Case {
    const char *text;
    int32_t measure1Length;
  } cases[] = {
      {"#00102:0.5\n#00102:2\n#00211:01\n", 512},  // the first other length wins
      {"#00102:1\n#00102:0.5\n#00211:01\n", 512},  // 1 leaves 1024, so the next one is taken
      {"#00102:0.75\n#00211:01\n", 768},
      {"#00102:0.7\n#00211:01\n", 716},
      {"#00102:1.5\n#00211:01\n", 1536},
      {"#00102:-2\n#00211:01\n", 0},  // no negative lengths
      {"#00102:1e30\n#00211:01\n", 1 << 20},
      {"#00211:01\n", 1024},
      {"#00102:\n#00211:01\n", 0},  // no value reads as 0
      {"#00102\n#00211:01\n", 0},   // six characters: the colon comes at the end
  };
  for (const Case &c : cases) {
    ResetChartOptions();
    ChartPtr chart = Load(c.text);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->measureStart[2] - chart->measureStart[1], c.measure1Length) << c.text;
    EXPECT_EQ(chart->header.measureCount, 3) << c.text;
  }
}

TEST(ChartParse, ChannelLineForms) {
  struct Case {
    const char *text;
    int32_t lane, position, measure;
  } cases[] = {
      {"#00111 0100\n", 1, 2048, 1},     // a space where the colon belongs
      {"#00A11:01\n", 1, 1024, 0},       // 00A passes the range test and is measure 0
      {"   #00212:01  \n", 2, 3072, 2},  // blanks around the line
      {"#0011A:0001\n", -1, 0, 0},       // channel 1A reads as 1: background sound
      {"#00211:00000001\n", 1, 3072 + 768, 2},
  };
  for (const Case &c : cases) {
    ResetChartOptions();
    ChartPtr chart = Load(c.text);
    ASSERT_TRUE(chart);
    if (c.lane < 0) {
      EXPECT_EQ(EventsOfKind(*chart, kKindBackgroundSound).size(), 1u) << c.text;
      continue;
    }
    std::vector<ChartEvent> notes = EventsOfKind(*chart, c.lane);
    ASSERT_EQ(notes.size(), 1u) << c.text;
    EXPECT_EQ(notes[0].position, c.position) << c.text;
    EXPECT_EQ(notes[0].measure, c.measure) << c.text;
  }
  ResetChartOptions();
  ChartPtr bad = Load("#A0011:01\n#00111:01 01\n#00111\n#ABCDE:01\n");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->events.empty());
}

TEST(ChartParse, RandomBlocksTakeTheDrawnBranchOfTheGivenGenerator) {
  // #RANDOM n takes draw % n + 1; each #RANDOM draws once, in file order,
  // before the load's other draws.
  const char *text =
      "#RANDOM 2\n#IF 1\n#WAV01 one.wav\n#00111:01\n#ENDIF\n#IF 2\n#WAV02 "
      "two.wav\n#00112:02\n#endif\n#00113:03\n"
      "#RANDOM 3\n#IF 1\n#00114:04\n#ENDIF\n#IF 2\n#00115:05\n#ENDIF\n#IF 3\n#00116:06\n#ENDIF\n";
  const struct {
    std::vector<uint32_t> draws;
    int32_t firstLane, secondLane;
  } cases[] = {
      {{0, 0}, 1, 4},
      {{1, 1}, 2, 5},
      {{7, 2}, 2, 0},  // channel 16 is the scratch lane
      {{0x7fffffff, 0x7ffffffe}, 2, 4},  // 2^31 - 2 = 3 x 715827882
  };
  for (const auto &k : cases) {
    ResetChartOptions();
    ScriptedRandom random{k.draws};
    ChartPtr c(LoadChartBytes(kTestChartPath, text, false, ChartOptions{}, random.Source()));
    ASSERT_TRUE(c);
    EXPECT_EQ(random.draws[0], 2u) << "the two #RANDOM lines drew first";
    std::vector<int32_t> lanes;
    for (const ChartEvent &e : c->events) lanes.push_back(e.kind);
    std::vector<int32_t> expected{k.firstLane, 3, k.secondLane};
    std::sort(lanes.begin(), lanes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lanes, expected)
        << "draws " << k.draws[0] << ", " << k.draws[1];
    // Definitions follow the branches as the channel lines do.
    EXPECT_EQ(c->wavFile[1], k.firstLane == 1 ? "one.wav" : "");
    EXPECT_EQ(c->wavFile[2], k.firstLane == 2 ? "two.wav" : "");
  }
}

TEST(ChartParse, RandomZeroKeepsTheLastValue) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    // Before any draw the value is 0: no block is taken.
    ChartPtr none = Load("#RANDOM 0\n#IF 1\n#00111:01\n#ENDIF\n");
    EXPECT_TRUE(none->events.empty());
    // #RANDOM 1 always gives 1, and a later #RANDOM 0 keeps it.
    ChartPtr kept = Load("#RANDOM 1\n#RANDOM 0\n#RANDOM x\n#IF 1\n#00111:01\n#ENDIF\n");
    EXPECT_EQ(EventsOfKind(*kept, 1).size(), 1u);
  }
}

TEST(ChartParse, NestedIfInsideABranchNotTakenReadsNothing) {
  ResetChartOptions();
  // The inner #ENDIF closes the inner #IF only: the outer block goes on.
  ChartPtr c = Load("#RANDOM 1\n#IF 2\n#IF 1\n#00111:01\n#ENDIF\n#00112:01\n");
  EXPECT_TRUE(c->events.empty());
}

TEST(ChartParse, BgaCrops) {
  ResetChartOptions();
  ChartPtr c = Load("#BGA01 16 10 20 300 400 0 0\n#BGAzz 1 -5 -5 100 100 10 10\n#BGA02 3 4\n");
  ASSERT_TRUE(c);
  const BgaDefinition &a = c->bga[1];
  EXPECT_EQ(a.defined, 1);
  EXPECT_EQ(a.image, 36);  // slot 16, as charts wrote #BMP10, is the picture of id 10
  EXPECT_EQ(a.left, 10);
  EXPECT_EQ(a.top, 20);
  EXPECT_EQ(a.right, 266);  // cut so the copy stays inside 256 x 256
  EXPECT_EQ(a.bottom, 276);
  const BgaDefinition &b = c->bga[1295];
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 100);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.y, 10);
  const BgaDefinition &d = c->bga[2];
  EXPECT_EQ(d.image, 3);
  EXPECT_EQ(d.left, 4);
  EXPECT_EQ(d.right, 260);  // 0 - 4 + 0 compares as unsigned: above 256
  EXPECT_EQ(c->bga[3].defined, 0);
  // Each chart has its own table: a course loads every stage before the first plays.
  ChartPtr next = Load("#BGA01 5 0 0 8 8 0 0\n#00111:01\n");
  EXPECT_EQ(next->bga[1].image, 5);
  EXPECT_EQ(next->bga[2].defined, 0);
  EXPECT_EQ(c->bga[1].image, 36);
}

TEST(ChartParse, ResolveFileName) {
  materialsFolder = "/game/Materials/";
  EXPECT_EQ(ResolveFileName("  <drums>kick.wav"), "/game/Materials/drums/kick.wav");
  EXPECT_EQ(ResolveFileName("<a.wav"), "/game/Materials/a.wav");
  EXPECT_EQ(ResolveFileName("  sub\\kick.wav"), "sub\\kick.wav");
  EXPECT_EQ(ResolveFileName(""), "");
  ResetChartOptions();
  ChartPtr c = Load("#WAV01 <kit>snare.wav\n");
  EXPECT_EQ(c->wavFile[1], "/game/Materials/kit/snare.wav");
}

TEST(ChartParse, FilesAsPlayersHaveThem) {
  // The same chart with LF, CR LF, no final line feed, tabs and NUL bytes.
  const std::string base = "#TITLE \x82\xb1\x82\xf1\n#WAV01 a.wav\n#00111:0101\n#00212:01";
  std::string crlf;
  for (char ch : base) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  std::string withNul = base;
  withNul.insert(withNul.find("#WAV01"), std::string("#GENRE x\0y\n", 11));
  for (const std::string &text : {base, base + "\n", crlf, crlf + "\r\n", withNul}) {
    ResetChartOptions();
    ChartPtr c = Load(text);
    ASSERT_TRUE(c);
    EXPECT_EQ(Text(c->header.title), "\x82\xb1\x82\xf1");
    EXPECT_EQ(c->wavFile[1], "a.wav");
    EXPECT_EQ(EventsOfKind(*c, 1).size(), 2u);
    EXPECT_EQ(EventsOfKind(*c, 2).size(), 1u);
    EXPECT_EQ(c->header.measureCount, 3);
  }
  ResetChartOptions();
  ChartPtr empty = Load("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->events.empty());
  ChartPtr odd = Load(std::string("#\t\x01\xff\0#0011", 10));
  ASSERT_TRUE(odd);
}

TEST(ChartParse, LongChannelLinesKeepTheirPairsInPlace) {
  // 1200 pairs on one line; pair 1000 sits 1000/1200 into measure 1.
  std::string pairs(2400, '0');
  pairs[2001] = '2';
  pairs[1] = '1';
  ResetChartOptions();
  ChartPtr c = Load("#00111:" + pairs + "\n#00112:01\n");
  std::vector<ChartEvent> notes = EventsOfKind(*c, 1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].position, 2048);
  EXPECT_EQ(notes[1].position, 2048 + 1024 * 1000 / 1200);
  EXPECT_EQ(notes[1].value, 2);
}

TEST(ChartParse, SeveralMegabytes) {
  std::string text = "#TITLE big\n";
  for (int m = 0; m < 1000; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d%02d:", m, 11 + m % 5);
    text += head;
    for (int i = 0; i < 400; ++i) text += (i % 50 == 0) ? "01" : "00";
    text += '\n';
    for (int r = 0; r < 4; ++r) {
      std::snprintf(head, sizeof head, "#%03d01:", m);
      text += head + std::string(800, '0') + "\n";
    }
  }
  ASSERT_GT(text.size(), 4000000u);
  ResetChartOptions();
  ChartPtr c = Load(text);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->header.measureCount, 1000);
  EXPECT_EQ(c->notes1P, 8000);
}

TEST(ChartParse, TotalFromTheNoteCount) {
  struct Case {
    int notes, total;
  } cases[] = {{0, 200}, {399, 279}, {400, 280}, {649, 363}, {650, 380}, {1000, 450}};
  for (const Case &k : cases) {
    std::string text;
    int left = k.notes;
    for (int m = 0; left > 0; ++m) {
      char head[16];
      std::snprintf(head, sizeof head, "#%03d11:", m);
      text += head;
      for (int i = 0; i < 16; ++i) text += left-- > 0 ? "01" : "00";
      text += '\n';
    }
    ResetChartOptions();
    ChartPtr c = Load(text);
    EXPECT_EQ(c->notes1P, k.notes);
    EXPECT_EQ(c->header.total, k.total) << k.notes;
  }
  ResetChartOptions();
  EXPECT_EQ(Load("#TOTAL 500\n#00111:01\n")->header.total, 500);
}

TEST(ChartParse, LoadFromDisk) {
  ResetChartOptions();
  EXPECT_FALSE(LoadFile("*/anything.bms"));
  EXPECT_FALSE(LoadFile("/nonexistent-kvo-test/none.bms"));
  ChartPtr c(LoadFile(Fixture("base36_ids.bms")));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->notes1P, 4);
  std::vector<ChartEvent> bgm = EventsOfKind(*c, kKindBackgroundSound);
  ASSERT_EQ(bgm.size(), 1u);
  EXPECT_EQ(bgm[0].value, 36 * 16);
  EXPECT_EQ(c->wavFile[36 * 35 + 10], "za.wav");
}

}  // namespace
