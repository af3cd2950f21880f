// Measure text becomes sorted events and long notes: both long-note rules,
// #LNOBJ, start placeholders, the video start, double-play conversion and
// battle copies, counts, speeds and the play length in single precision.
#include <gtest/gtest.h>

#include <cstring>

#include "chart_test_util.h"

namespace {

std::vector<LongNote> LongNotesOn(const Chart &c, int lane) {
  std::vector<LongNote> out;
  for (const LongNote &ln : c.longNotes)
    if (ln.lane == lane) out.push_back(ln);
  return out;
}

TEST(LongNotes, TypeOneOpensAndCloses) {
  ResetChartOptions();
  ChartPtr c(LoadFile(Fixture("lntype1.bml")));
  ASSERT_TRUE(c);
  std::vector<LongNote> l1 = LongNotesOn(*c, 1);
  ASSERT_EQ(l1.size(), 1u);
  EXPECT_EQ(l1[0].start, 1024);
  EXPECT_EQ(l1[0].end, 1024 + 682 + 1);
  EXPECT_EQ(l1[0].value, 1);
  EXPECT_EQ(l1[0].startMeasure, 0);
  EXPECT_EQ(l1[0].endMeasure, 0);
  EXPECT_TRUE(LongNotesOn(*c, 2).empty());  // never closed: dropped
  EXPECT_EQ(c->longNotes1P, 1);
  EXPECT_EQ(c->notes1P, 2);
}

TEST(LongNotes, TypeTwoCoversFilledSlots) {
  struct Case {
    const char *text;
    int32_t start, end, startMeasure, endMeasure;
  } cases[] = {
      {"#00051:010100\n", 1024, 1024 + 682 + 1, 0, 0},
      {"#LNTYPE 2\n#00051:010100\n", 1024, 1024 + 682 + 1, 0, 0},
      // Reaching the end of measure 0, ended by measure 1 having no line.
      {"#00051:0001\n#00111:01\n", 1536, 2048 + 1, 0, 1},
      // Carried over a measure boundary and closed by an empty pair.
      {"#00051:0001\n#00151:0100\n", 1536, 2048 + 512 + 1, 0, 1},
  };
  for (const Case &k : cases) {
    ResetChartOptions();
    options.lnTypeDefault = kLnTypeRuns;  // the rule of charts without #LNTYPE, as LNTYPEDEFAULT 2 has it
    ChartPtr c = Load(k.text);
    std::vector<LongNote> l1 = LongNotesOn(*c, 1);
    ASSERT_EQ(l1.size(), 1u) << k.text;
    EXPECT_EQ(l1[0].start, k.start) << k.text;
    EXPECT_EQ(l1[0].end, k.end) << k.text;
    EXPECT_EQ(l1[0].startMeasure, k.startMeasure) << k.text;
    EXPECT_EQ(l1[0].endMeasure, k.endMeasure) << k.text;
  }
  // Still open after the last measure: dropped.
  ResetChartOptions();
  EXPECT_TRUE(Load("#LNTYPE 2\n#00151:0001\n")->longNotes.empty());
}

TEST(LongNotes, ChannelLanes) {
  const std::pair<const char *, int> cases[] = {{"56", 0}, {"58", 6},  {"59", 7}, {"66", 8},
                                                {"61", 9}, {"68", 14}, {"69", 15}};
  for (auto [ch, lane] : cases) {
    ResetChartOptions();
    options.playMode = 2;
    ChartPtr c = Load(std::string("#PLAYER 2\n#001") + ch + ":0101\n");
    ASSERT_EQ(c->longNotes.size(), 1u) << ch;
    EXPECT_EQ(c->longNotes[0].lane, lane) << ch;
  }
}

TEST(LongNotes, EndObject) {
  ResetChartOptions();
  ChartPtr c(LoadFile(Fixture("lnobj.bme")));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->longNotes.size(), 1u);
  EXPECT_EQ(c->longNotes[0].lane, 1);
  EXPECT_EQ(c->longNotes[0].start, 1024);
  EXPECT_EQ(c->longNotes[0].end, 1537);
  EXPECT_EQ(c->longNotes[0].value, 1);
  std::vector<ChartEvent> heads = EventsOfKind(*c, kKindLongNoteStart);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].hidden, 1);
  EXPECT_EQ(heads[0].judgement, kJudgementNever);
  std::vector<ChartEvent> ends = EventsOfKind(*c, kKindBackgroundSound);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].value, 1295);
  std::vector<ChartEvent> lane3 = EventsOfKind(*c, 3);  // no earlier note: plain
  ASSERT_EQ(lane3.size(), 1u);
  EXPECT_EQ(lane3[0].isNote, 1);
  EXPECT_EQ(c->notes1P, 2);
  EXPECT_EQ(c->longNotes1P, 1);
}

TEST(LongNotes, EndObjectsPairWithTheNearestNotes) {
  ResetChartOptions();
  ChartPtr c = Load("#LNOBJ 0Z\n#00011:01020Z0Z\n");
  // 01 02 0Z 0Z: 02-0Z is a long note, then 01-0Z.
  ASSERT_EQ(c->longNotes.size(), 2u);
  std::vector<std::pair<int, int>> spans;
  for (const LongNote &ln : c->longNotes) spans.push_back({ln.start, ln.end});
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans[0], std::make_pair(1024, 1024 + 768 + 1));
  EXPECT_EQ(spans[1], std::make_pair(1024 + 256, 1024 + 512 + 1));
}

TEST(LongNotes, NoteAtTheHeadBecomesItsPlaceholder) {
  ResetChartOptions();
  ChartPtr c = Load("#00011:0101\n#00051:0202\n#00012:01\n");
  std::vector<ChartEvent> lane1 = EventsOfKind(*c, 1);
  ASSERT_EQ(lane1.size(), 1u);
  EXPECT_EQ(lane1[0].position, 1536);
  EXPECT_EQ(EventsOfKind(*c, kKindLongNoteStart).size(), 1u);
  EXPECT_EQ(c->notes1P, 3);  // the long note, the later lane-1 note, lane 2
}

TEST(Events, KindsPositionsAndOrder) {
  ResetChartOptions();
  ChartPtr c = Load(
      "#MIDIFILE m.mid\n#00101:0001\n#00103:78\n#00108:01\n#00109:01\n#00104:01\n#00106:02\n#00107:03\n"
      "#00131:01\n#00111:01\n#00157:01\n#00138:01\n");
  ASSERT_TRUE(c);
  struct Want {
    int32_t kind, position, value, hidden, judgement, isNote;
  } want[] = {
      {kKindMidiStart, 1024, 0, 0, 0, 0},
      {1, 2047, 1, 1, kJudgementNever, 0},  // invisible: one unit earlier
      {6, 2047, 1, 1, kJudgementNever, 0},  // channel 38: key 6's invisible note
      {kKindTempo, 2048, 0x78, 0, 0, 0},
      {kKindExtendedTempo, 2048, 1, 0, 0, 0},
      {kKindBgaBase, 2048, 1, 0, 0, 0},
      {kKindBgaPoor, 2048, 2, 0, 0, 0},
      {kKindBgaLayer, 2048, 3, 0, 0, 0},
      {1, 2048, 1, 0, 0, 1},
      {kKindStop, 2049, 1, 0, 0, 0},  // one unit later
      {kKindBackgroundSound, 2560, 1, 0, 0, 0},
  };
  ASSERT_EQ(c->events.size(), std::size(want));
  ASSERT_EQ(c->eventCount, std::size(want));
  // Events at one position have no defined order except stops last.
  std::vector<ChartEvent> got = c->events;
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1].position, got[i].position);
  for (const Want &w : want) {
    bool found = false;
    for (const ChartEvent &e : got)
      found |= e.kind == w.kind && e.position == w.position && e.value == w.value && e.hidden == w.hidden &&
               e.judgement == w.judgement && e.isNote == w.isNote;
    EXPECT_TRUE(found) << w.kind << " at " << w.position;
  }
  EXPECT_EQ(c->notes1P, 1);
}

TEST(Events, StopsComeAfterOtherEventsAtTheirPosition) {
  ResetChartOptions();
  // A stop pair at 1024 lands at 1025; the note at 1025 comes before it.
  std::string pairs(2048, '0');
  pairs[3] = '1';  // pair 1 of 1024: position 1025
  ChartPtr c = Load("#00009:01\n#00011:" + pairs + "\n");
  ASSERT_EQ(c->events.size(), 2u);
  EXPECT_EQ(c->events[0].kind, 1);
  EXPECT_EQ(c->events[1].kind, kKindStop);
  EXPECT_EQ(c->events[1].position, 1025);
}

TEST(Events, VideoStart) {
  ResetChartOptions();
  ChartPtr c(LoadFile(Fixture("video_start.bms")));
  ASSERT_TRUE(c);
  std::vector<ChartEvent> video = EventsOfKind(*c, kKindVideoStart);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].position, 2048 + 512);
  EXPECT_EQ(video[0].value, 0);
  EXPECT_EQ(EventsOfKind(*c, kKindBgaBase).size(), 1u);
  ResetChartOptions();
  ChartPtr plain = Load("#VIDEOFILE v.mpg\n#00111:01\n");
  video = EventsOfKind(*plain, kKindVideoStart);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].position, 1024);
}

TEST(Sides, DoublePlayConversionMirrorsTheCopy) {
  ResetChartOptions();
  ChartOptions opts;
  opts.playMode = 3;
  opts.dpMethod = 2;
  opts.keyStyle = 0;
  const OptionBlock before = options;
  ChartPtr c(LoadChartBytes(kTestChartPath, "#PLAYER 1\n#00111:01\n#00131:02\n#00152:0303\n", true, opts,
                            GameChartRandom()));
  ASSERT_TRUE(c);
  EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0) << "the loader writes no option";
  ASSERT_EQ(EventsOfKind(*c, 13).size(), 2u);  // the copy of lane 1 (note and invisible)
  EXPECT_EQ(EventsOfKind(*c, 9).size(), 0u);
  EXPECT_EQ(c->playMode, 3);
  EXPECT_EQ(c->header.twoSided, 1);
  EXPECT_EQ(c->notes1P, 4);  // note and long note on both sides; invisible never
  EXPECT_EQ(c->notes2P, 0);
  EXPECT_EQ(c->longNotes1P, 2);
  EXPECT_EQ(LongNotesOn(*c, 12).size(), 1u);  // lane 2's copy: 10 mirrored
}

TEST(Sides, DoublePlayCopyWithoutMirror) {
  ResetChartOptions();
  options.playMode = 3;
  options.dpMethod = 1;
  options.keyStyle = 1;
  ChartPtr c = Load("#00111:01\n#00116:01\n");
  EXPECT_EQ(EventsOfKind(*c, 9).size(), 1u);
  EXPECT_EQ(EventsOfKind(*c, 8).size(), 1u);
  EXPECT_EQ(c->notes1P, 4);
}

TEST(Sides, BattleCopiesEverySideOneEvent) {
  ResetChartOptions();
  options.playMode = 4;
  options.keyStyle = 1;
  ChartPtr c = Load("#00111:01\n#00119:01\n#00131:02\n#00156:0303\n#00101:04\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->playMode, 4);
  EXPECT_EQ(EventsOfKind(*c, 9).size(), 2u);  // note and invisible note, unmirrored
  EXPECT_EQ(EventsOfKind(*c, 15).size(), 1u);
  EXPECT_EQ(LongNotesOn(*c, 8).size(), 1u);
  EXPECT_EQ(c->notes1P, 3);
  EXPECT_EQ(c->notes2P, 3);
  EXPECT_EQ(c->longNotes1P, 1);
  EXPECT_EQ(c->longNotes2P, 1);
  EXPECT_EQ(EventsOfKind(*c, kKindBackgroundSound).size(), 1u);
}

TEST(Sides, TwoSidedChartCountsBySide) {
  ResetChartOptions();
  options.playMode = 2;
  ChartPtr c = Load("#PLAYER 3\n#00111:01\n#00121:0101\n");
  EXPECT_EQ(c->notes1P, 1);
  EXPECT_EQ(c->notes2P, 2);
  ResetChartOptions();
  options.playMode = 3;
  c = Load("#PLAYER 3\n#00111:01\n#00121:0101\n");
  EXPECT_EQ(c->notes1P, 3);  // double play counts everything on one side
  EXPECT_EQ(c->notes2P, 0);
}

TEST(Speeds, ByModifierByte3) {
  const char *text = "#00111:0101010101010101\n#00112:01\n#00151:0101\n";
  ResetChartOptions();
  ChartPtr c = Load(text);
  for (const ChartEvent &e : c->events)
    if (e.kind < kLanes) {
      EXPECT_EQ(e.speed, 1.0f);
    }
  EXPECT_EQ(c->longNotes[0].speed, 1.0f);
  bool varied = false;
  for (uint32_t seed = 1; seed < 20; ++seed) {
    ResetChartOptions();
    SeedGameRandom(seed);
    playModifiers.bytes[kDModeByte] = 1;  // one random speed per lane
    c = Load(text);
    float lane1 = -1;
    for (const ChartEvent &e : c->events) {
      if (e.kind != 1) continue;
      if (lane1 < 0) lane1 = e.speed;
      EXPECT_EQ(e.speed, lane1);
    }
    EXPECT_EQ(c->longNotes[0].speed, lane1);
    ResetChartOptions();
    SeedGameRandom(seed);
    playModifiers.bytes[kDModeByte] = 2;  // a fresh speed per note
    c = Load(text);
    for (const ChartEvent &e : c->events) {
      if (e.kind >= kLanes) continue;
      EXPECT_TRUE(e.speed == 0.5f || e.speed == 1.0f || e.speed == 1.5f || e.speed == 2.0f);
      varied |= e.speed != c->events[0].speed;
    }
  }
  EXPECT_TRUE(varied);
}

TEST(Length, Milliseconds) {
  struct Case {
    const char *text;
    int32_t ms;
  } cases[] = {
      {"#BPM 150\n#00911:01\n", 19200},  // lead-in, ten measures and one more at 1600 ms
      {"#BPM 120\n#00103:F0\n", 4000 + 1000 + 1000},
      {"#BPM 120\n#BPM01 60\n#00108:01\n", 4000 + 4000 + 4000},
      {"#BPM 120\n#STOP01 192\n#00009:01\n", 4000 + 2000 + 2000},
      {"#BPM 120\n#STOP10 96\n#00009:10\n", 4000 + 2000 + 1000},
      {"#BPM 130\n", 1846 + 1846},
      {"#BPM 0\n#00111:01\n", 4 * 1846},  // a tempo of 0 is ignored: 130 holds
      {"#BPM 120\n#00002:0.5\n", 1000 + 2000 + 2000},
  };
  for (const Case &k : cases) {
    ResetChartOptions();
    ChartPtr c = Load(k.text);
    EXPECT_EQ(c->lengthMs, k.ms) << k.text;
    ChartPtr quick = Load(k.text, false);
    EXPECT_EQ(quick->lengthMs, k.ms) << k.text;
  }
}

TEST(Length, SinglePrecisionSegments) {
  // 133 BPM: 240000 / (133 * 1024) rounded to single precision, times 2048
  // and truncated, then 240000 / 133 truncated.
  ResetChartOptions();
  ChartPtr c = Load("#BPM 133\n");
  float q = 240000.0f / (133.0f * 1024.0f);
  int32_t want = static_cast<int32_t>(q * 1024.0f) + static_cast<int32_t>(240000.0f / 133.0f);
  EXPECT_EQ(c->lengthMs, want);
}

TEST(Length, MoreThan1022TempoChanges) {
  // Every tempo change counts: the list grows.
  std::string text = "#BPM 120\n";
  for (int m = 0; m < 100; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d03:", m);
    text += head;
    for (int i = 0; i < 16; ++i) text += "F0";
    text += '\n';
  }
  ResetChartOptions();
  ChartPtr c = Load(text);
  EXPECT_EQ(EventsOfKind(*c, kKindTempo).size(), 1600u);
  // 1024 units at 120, then 100 measures and the last one at 240.
  // 1024 units at 120 (2000 ms), 1600 segments of 64 units at 240 (62.5 ms,
  // truncated to 62 each), then the last measure at 240 (1000 ms).
  EXPECT_EQ(c->lengthMs, 2000 + 1600 * 62 + 1000);
}

TEST(StepSpeed, Ladder) {
  EXPECT_FLOAT_EQ(StepSpeed(1.0f, true), 1.2f);
  EXPECT_EQ(StepSpeed(256.0f, true), 256.0f);
  EXPECT_EQ(StepSpeed(3.3f, true), 0.5f);
  EXPECT_EQ(StepSpeed(3.3f, false), 3.3f);
  EXPECT_FLOAT_EQ(StepSpeed(0.2f, false), 0.2f);
  EXPECT_FLOAT_EQ(StepSpeed(1.2f, false), 1.0f);
}

}  // namespace
