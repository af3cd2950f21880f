// bmson charts load into the same model as BMS charts: notes, long notes,
// tempo changes and stops at the times their pulses give, sliced channels as
// slots and continued slices, pictures, the four beat modes' lanes, and a
// clear refusal of everything the reader cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart_test_util.h"

namespace {

constexpr const char *kBmsonPath = "/nonexistent-kvo-test/song.bmson";

struct Loaded {
  ChartPtr chart;
  std::string why;
};

Loaded LoadBmson(std::string_view text, bool full = true) {
  Loaded l;
  l.chart.reset(LoadChartBytes(kBmsonPath, text, full, SetOptions(), GameChartRandom(), &l.why));
  return l;
}

Loaded LoadBmsonFile(const std::string &name) {
  Loaded l;
  l.chart.reset(LoadChart(Fixture("bmson/" + name), true, SetOptions(), GameChartRandom(), &l.why));
  return l;
}

// Chart time of a position from the loaded tempo changes and stops, in
// double precision (a stop delays what comes after its own position).
double TimeOf(const Chart &c, int32_t position) {
  std::vector<ChartEvent> marks;
  for (const ChartEvent &e : c.events)
    if (e.kind == kKindTempo || e.kind == kKindExtendedTempo || e.kind == kKindStop) marks.push_back(e);
  std::stable_sort(marks.begin(), marks.end(),
                   [](const ChartEvent &a, const ChartEvent &b) { return a.position < b.position; });
  double bpm = c.header.bpm, ms = 0;
  int32_t at = kFirstMeasureStart;
  for (const ChartEvent &m : marks) {
    if (m.position >= position) break;
    ms += (m.position - at) * 60000.0 / (bpm * 256.0);
    at = m.position;
    if (m.kind == kKindStop)
      ms += c.stopValue[m.value] * (1024.0 / 192.0) * 60000.0 / (bpm * 256.0);
    else
      bpm = m.kind == kKindTempo ? m.value : c.bpmValue[m.value];
  }
  return ms + (position - at) * 60000.0 / (bpm * 256.0);
}

std::vector<ChartEvent> Lanes(const Chart &c) {
  std::vector<ChartEvent> out;
  for (const ChartEvent &e : c.events)
    if (e.kind >= 0 && e.kind < kLanes) out.push_back(e);
  return out;
}

std::vector<ChartEvent> Sounding(const Chart &c) {
  std::vector<ChartEvent> out;
  for (const ChartEvent &e : c.events)
    if ((e.kind >= 0 && e.kind < kLanes) || e.kind == kKindBackgroundSound) out.push_back(e);
  return out;
}

class Bmson : public ::testing::Test {
 protected:
  void SetUp() override { ResetChartOptions(); }
};

TEST_F(Bmson, NotesTempoChangesAndStopsComeAtTheirPulsesTimes) {
  Loaded l = LoadBmsonFile("timing.bmson");
  ASSERT_TRUE(l.chart) << l.why;
  const Chart &c = *l.chart;
  EXPECT_EQ(Text(c.header.title), "Timing [tempo and stop]");
  EXPECT_EQ(Text(c.header.artist), "kvo tests");
  EXPECT_EQ(Text(c.header.genre), "Test");
  EXPECT_FLOAT_EQ(c.header.bpm, 120.0f);
  EXPECT_EQ(c.header.playLevel, 3);
  EXPECT_EQ(c.header.rank, 3);
  // Exact times: 120 BPM is 60000 / (120 x 240) ms a pulse, 150 BPM from
  // pulse 360 (750 ms), a 120-pulse stop at 1200 (200 ms at 150 BPM), 90.5
  // BPM from 1500 (2850 ms). Pulses that fall on a unit (multiples of 15)
  // are within 0.1 ms; 2000 is 2133.33 units, placed on the nearest unit.
  const double perUnit905 = 60000.0 / (90.5 * 256.0);
  struct Case {
    int lane;
    double exactMs, toleranceMs;
  } cases[] = {
      {1, 0.0, 0.1},    {2, 950.0, 0.1},
      {0, 2150.0, 0.1},  // x 8 is the scratch; the stop comes after it
      {3, 2375.0, 0.1}, {4, 2850.0 + 500.0 * 60000.0 / (90.5 * 240.0), 0.5 * perUnit905},
  };
  const std::vector<ChartEvent> notes = Lanes(c);
  ASSERT_EQ(notes.size(), std::size(cases));
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].kind, cases[i].lane);
    EXPECT_TRUE(notes[i].isNote);
    EXPECT_NEAR(TimeOf(c, notes[i].position), cases[i].exactMs, cases[i].toleranceMs);
  }
  const std::vector<ChartEvent> bg = EventsOfKind(c, kKindBackgroundSound);
  ASSERT_EQ(bg.size(), 1u);
  EXPECT_NEAR(TimeOf(c, bg[0].position), 2850.0 + 420.0 * 60000.0 / (90.5 * 240.0), 0.1);
  const std::vector<ChartEvent> stops = EventsOfKind(c, kKindStop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(c.stopValue[stops[0].value], 24);  // 120 pulses are half a beat: 24 192ths
  EXPECT_EQ(EventsOfKind(c, kKindExtendedTempo).size(), 2u);
  EXPECT_EQ(c.notes1P, 5);
  // Bar lines are the measures: 960 pulses (1024 units) each, then 4/4 on.
  EXPECT_EQ(c.measureStart[0], kFirstMeasureStart);
  EXPECT_EQ(c.measureStart[1], kFirstMeasureStart + 1024);
  EXPECT_EQ(c.measureStart[2], kFirstMeasureStart + 2048);
  EXPECT_EQ(c.header.measureCount, 3);
  for (const ChartEvent &e : c.events)
    EXPECT_TRUE(e.position >= c.measureStart[e.measure] && e.position <= c.measureStart[e.measure + 1] + 1);
  EXPECT_GT(c.lengthMs, 4231);
}

TEST_F(Bmson, ContinuedNotesStartTheirChannelPartWayThrough) {
  Loaded l = LoadBmsonFile("sliced.bmson");
  ASSERT_TRUE(l.chart) << l.why;
  const Chart &c = *l.chart;
  EXPECT_EQ(c.wavFile[1], "phrase.wav");
  EXPECT_EQ(c.wavFile[2], "long.wav");
  // 500 ms a beat: the channel starts at pulse 0 and again at 720.
  struct Case {
    int kind;
    int32_t position;
    int slot;
    double offsetMs;
  } cases[] = {
      {1, kFirstMeasureStart, 1, 0.0},
      {2, kFirstMeasureStart + 256, 1, 500.0},
      {kKindBackgroundSound, kFirstMeasureStart + 512, 1, 1000.0},
      {3, kFirstMeasureStart + 768, 1, 0.0},
      {4, kFirstMeasureStart + 1024, 1, 500.0},
  };
  const std::vector<ChartEvent> sounds = Sounding(c);
  ASSERT_EQ(sounds.size(), std::size(cases));
  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sounds[i].kind, cases[i].kind);
    EXPECT_EQ(sounds[i].position, cases[i].position);
    const KeySoundStart k = KeySoundOf(c, sounds[i].value);
    EXPECT_EQ(k.slot, cases[i].slot);
    EXPECT_NEAR(k.offsetMs, cases[i].offsetMs, 1e-6);
  }
  EXPECT_EQ(c.soundSlices.size(), 3u);
  ASSERT_EQ(c.longNotes.size(), 1u);
  const LongNote &ln = c.longNotes[0];
  EXPECT_EQ(ln.lane, 5);
  EXPECT_EQ(ln.value, 2);
  EXPECT_EQ(ln.start, kFirstMeasureStart + 256);
  EXPECT_EQ(ln.end, kFirstMeasureStart + 768 + 1);
  EXPECT_EQ(c.header.hasLongNotes, 1);
  EXPECT_EQ(c.notes1P, 5);
  EXPECT_EQ(c.longNotes1P, 1);
  EXPECT_EQ(c.header.sevenKey, 1);
}

TEST_F(Bmson, PicturesBecomeNumberedPicturesAndTheirEvents) {
  Loaded l = LoadBmsonFile("pictures.bmson");
  ASSERT_TRUE(l.chart) << l.why;
  const Chart &c = *l.chart;
  EXPECT_EQ(c.bmpFile[1], "base.bmp");
  EXPECT_EQ(c.bmpFile[2], "layer.bmp");
  EXPECT_EQ(c.bmpFile[3], "miss.bmp");
  EXPECT_EQ(Text(c.header.stageFile), "eye.png");
  EXPECT_EQ(std::string(c.backPicture.data()), "back.png");
  EXPECT_EQ(c.header.pictureLayers, 2);
  struct Case {
    int kind, value;
    int32_t position;
  } cases[] = {{kKindBgaBase, 1, kFirstMeasureStart},
               {kKindBgaLayer, 2, kFirstMeasureStart + 512},
               {kKindBgaPoor, 3, kFirstMeasureStart}};
  for (const Case &k : cases) {
    const std::vector<ChartEvent> e = EventsOfKind(c, k.kind);
    ASSERT_EQ(e.size(), 1u) << k.kind;  // the event naming id 5 is dropped
    EXPECT_EQ(e[0].value, k.value);
    EXPECT_EQ(e[0].position, k.position);
  }
  EXPECT_FALSE(c.warnings.empty());
  EXPECT_EQ(c.header.sevenKey, 0);
  EXPECT_FLOAT_EQ(c.header.bpm, 140.0f);
}

std::string OneNote(std::string_view hint, int x, std::string_view extra = "") {
  std::string s = "{\"version\": \"1.0.0\", \"info\": {\"init_bpm\": 120";
  if (!hint.empty()) s += ", \"mode_hint\": \"" + std::string(hint) + "\"";
  s += std::string(extra) +
       "}, \"sound_channels\": [{\"name\": \"a.wav\", \"notes\": [{\"x\": " + std::to_string(x) +
       ", \"y\": 0, \"l\": 0, \"c\": false}]}]}";
  return s;
}

TEST_F(Bmson, EachBeatModeHasItsLanes) {
  struct Case {
    const char *hint;
    int x;
    int kind;  // the lane, or kKindBackgroundSound for a lane the mode lacks
    int player, sevenKey;
  } cases[] = {
      {"", 8, 0, 1, 1},           {"beat-7k", 1, 1, 1, 1},
      {"beat-7k", 7, 7, 1, 1},    {"beat-7k", 9, kKindBackgroundSound, 1, 1},
      {"beat-5k", 5, 5, 1, 0},    {"beat-5k", 6, kKindBackgroundSound, 1, 0},
      {"beat-5k", 8, 0, 1, 0},    {"beat-10k", 9, 9, 3, 0},
      {"beat-10k", 16, 8, 3, 0},  {"beat-10k", 14, kKindBackgroundSound, 3, 0},
      {"beat-14k", 15, 15, 3, 1}, {"beat-14k", 16, 8, 3, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.hint) + " x " + std::to_string(k.x));
    options.playMode = k.player == 3 ? 3 : 1;
    Loaded l = LoadBmson(OneNote(k.hint, k.x));
    ASSERT_TRUE(l.chart) << l.why;
    const std::vector<ChartEvent> e = Sounding(*l.chart);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, k.kind);
    EXPECT_EQ(l.chart->header.player, k.player);
    EXPECT_EQ(l.chart->header.sevenKey, k.sevenKey);
  }
}

TEST_F(Bmson, ModesWithoutALayoutAreRefused) {
  for (const char *hint :
       {"popn-5k", "popn-9k", "keyboard-24k", "keyboard-24k-double", "ez2-5k", "BEAT-7K"}) {
    SCOPED_TRACE(hint);
    Loaded l = LoadBmson(OneNote(hint, 1));
    EXPECT_FALSE(l.chart);
    EXPECT_NE(l.why.find(hint), std::string::npos) << l.why;
    EXPECT_NE(l.why.find("no lane layout"), std::string::npos) << l.why;
    SongHeader h;
    ChartExtra extra;
    ScanHeaderBytes(kBmsonPath, OneNote(hint, 1), h, &extra, "");
    EXPECT_FALSE(extra.refused.empty());
  }
}

TEST_F(Bmson, BadInputIsRefusedWithItsReason) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string text;
    const char *reason;
  } cases[] = {
      {"", "JSON"},
      {"{\"version\": \"1.0.0\", \"info\": {\"init_bpm\": 120", "JSON"},
      {"[1, 2]", "one JSON object"},
      {"{\"info\": {\"resolution\": 0}}", "resolution"},
      {"{\"info\": {\"resolution\": -240}}", "resolution"},
      {"{\"info\": {\"resolution\": 240.5}}", "resolution"},
      {"{\"info\": {\"title\": 5}}", "info.title"},
      {"{\"info\": []}", "info must be an object"},
      {"{\"sound_channels\": {}}", "sound_channels must be a list"},
      {"{\"sound_channels\": [{\"notes\": [{\"y\": \"12\"}]}]}", "notes[].y"},
      {"{\"sound_channels\": [{\"notes\": [{\"y\": -1}]}]}", "notes[].y"},
      {"{\"sound_channels\": [{\"notes\": [{\"y\": 9007199254740993}]}]}", "notes[].y"},
      {"{\"sound_channels\": [{\"notes\": [{\"y\": 1, \"c\": 1}]}]}", "notes[].c"},
      {"{\"sound_channels\": [{\"name\": [\"a\"]}]}", "name"},
      {"{\"bpm_events\": [{\"y\": 0, \"bpm\": \"fast\"}]}", "bpm"},
      {"{\"stop_events\": [{\"y\": 0, \"duration\": 1.5}]}", "duration"},
      {"{\"lines\": [3]}", "bare value"},
      {"{\"x\": " + deep + "}", "nested"},
      {"{} {}", "JSON"},
      {"{\"info\": {\"title\": \"\xff\xfe\"}}", "JSON"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text.substr(0, 60));
    Loaded l = LoadBmson(k.text);
    EXPECT_FALSE(l.chart);
    EXPECT_NE(l.why.find(k.reason), std::string::npos) << l.why;
  }
}

TEST_F(Bmson, FarPulsesAndLongChartsStayInsideKvosBounds) {
  // A note at the last pulse the format allows beside one kvo can play: the
  // far one is dropped with a warning, the chart keeps its 1000 measures.
  Loaded far = LoadBmson(
      "{\"info\": {\"init_bpm\": 120}, \"sound_channels\": [{\"name\": \"a.wav\", \"notes\": "
      "[{\"x\": 1, \"y\": 960}, {\"x\": 2, \"y\": 9007199254740992}]}]}");
  ASSERT_TRUE(far.chart) << far.why;
  EXPECT_EQ(Lanes(*far.chart).size(), 1u);
  EXPECT_LE(far.chart->header.measureCount, kMeasureLimit);
  EXPECT_FALSE(far.chart->warnings.empty());
  // At one pulse a beat 1001 bar lines do not fit 1000 measures: equal
  // measures hold the chart instead, and the note keeps its place.
  std::string lines = "[";
  for (int i = 0; i <= 1000; ++i) lines += (i ? ", {\"y\": " : "{\"y\": ") + std::to_string(i * 4) + "}";
  lines += "]";
  Loaded many =
      LoadBmson("{\"info\": {\"init_bpm\": 120, \"resolution\": 1}, \"lines\": " + lines +
                ", \"sound_channels\": [{\"name\": \"a.wav\", \"notes\": [{\"x\": 1, \"y\": 4000}]}]}");
  ASSERT_TRUE(many.chart) << many.why;
  const std::vector<ChartEvent> notes = Lanes(*many.chart);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].position, kFirstMeasureStart + 4000 * 256);
  EXPECT_LE(many.chart->header.measureCount, kMeasureLimit);
  EXPECT_LT(notes[0].position, many.chart->measureStart[many.chart->header.measureCount]);
  // Unusable tempos are ignored with a warning, as in BMS charts.
  Loaded slow = LoadBmson(
      "{\"info\": {\"init_bpm\": 0}, \"bpm_events\": [{\"y\": 0, \"bpm\": -5}], "
      "\"sound_channels\": [{\"name\": \"a.wav\", \"notes\": [{\"x\": 1, \"y\": 240}]}]}");
  ASSERT_TRUE(slow.chart) << slow.why;
  EXPECT_FLOAT_EQ(slow.chart->header.bpm, 130.0f);
  EXPECT_TRUE(EventsOfKind(*slow.chart, kKindExtendedTempo).empty());
  EXPECT_FALSE(slow.chart->warnings.empty());
}

TEST_F(Bmson, TotalAndJudgeRankArePercentages) {
  struct Case {
    const char *info;
    int32_t total;
    int rank;
  } cases[] = {
      {"", 200, 3},  // one note: 200 + 1 / 5
      {", \"total\": 150", 300, 3},
      {", \"judge_rank\": 50", 200, 1},
      {", \"judge_rank\": 75", 200, 2},
      {", \"judge_rank\": 125", 200, 4},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.info);
    Loaded l = LoadBmson(OneNote("beat-7k", 1, k.info));
    ASSERT_TRUE(l.chart) << l.why;
    EXPECT_EQ(l.chart->header.total, k.total);
    EXPECT_EQ(l.chart->header.rank, k.rank);
  }
}

TEST_F(Bmson, HeaderScanSeesWhatTheLoadSees) {
  SongHeader h;
  ChartExtra extra;
  ScanHeader(Fixture("bmson/sliced.bmson"), h, &extra);
  Loaded l = LoadBmsonFile("sliced.bmson");
  ASSERT_TRUE(l.chart) << l.why;
  EXPECT_EQ(Text(h.title), Text(l.chart->header.title));
  EXPECT_EQ(h.measureCount, l.chart->header.measureCount);
  EXPECT_EQ(h.hasLongNotes, 1);
  EXPECT_TRUE(extra.refused.empty());
  EXPECT_EQ(Text(h.scorePath), Fixture("bmson/sliced.KVB"));
  EXPECT_EQ(ScorePathOf("/a/b/Song.BMSON", ""), "/a/b/Song.KVB");
}

TEST_F(Bmson, ChartFileNamesIncludeBmsonInAnyCase) {
  struct Case {
    const char *name;
    bool chart;
  } cases[] = {{"a.bms", true},   {"a.BME", true},   {"a.bml", true},   {"a.bmson", true},
               {"a.BmSoN", true}, {".bmson", false}, {"a.json", false}, {"a.bmsonx", false},
               {"a.txt", false},  {"bmson", false}};
  for (const Case &k : cases) EXPECT_EQ(IsChartFileName(k.name), k.chart) << k.name;
}

}  // namespace
