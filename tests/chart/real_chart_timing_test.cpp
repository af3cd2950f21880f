// Charts play as their authors wrote them: long notes of charts without
// #LNTYPE are head and tail pairs unless LNTYPEDEFAULT says runs; stops and
// measure lengths are exact, a stop is bounded by its time (10 minutes), not
// by measures; tempos under 0.001 BPM are ignored; a chart plays an hour at
// most; #TOTAL keeps its decimals. Every fixture states its rule in its
// ignored lines; times are compared with exact rational arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "chart/chart_time.h"
#include "chart_test_util.h"
#include "play/play.h"

namespace {

// An exact fraction of two 128-bit integers, always reduced.
struct Rational {
  __int128 num = 0, den = 1;
  Rational() = default;
  Rational(int64_t n, int64_t d = 1) : num(n), den(d) { Reduce(); }
  static __int128 Gcd(__int128 a, __int128 b) {
    if (a < 0) a = -a;
    while (b != 0) {
      const __int128 t = a % b;
      a = b;
      b = t;
    }
    return a;
  }
  void Reduce() {
    if (den < 0) num = -num, den = -den;
    const __int128 g = Gcd(num, den);
    if (g > 1) num /= g, den /= g;
  }
  friend Rational operator+(Rational a, Rational b) {
    Rational r;
    r.num = a.num * b.den + b.num * a.den;
    r.den = a.den * b.den;
    r.Reduce();
    return r;
  }
  friend Rational operator*(Rational a, Rational b) {
    Rational r;
    r.num = a.num * b.num;
    r.den = a.den * b.den;
    r.Reduce();
    return r;
  }
  friend Rational operator/(Rational a, Rational b) {
    Rational r;
    r.num = a.num * b.den;
    r.den = a.den * b.num;
    r.Reduce();
    return r;
  }
  double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
};

// ms of a 4/4 measure and of a stop of `value` 192ths at `bpm`.
Rational MeasureMs(Rational bpm) { return Rational(240000) / bpm; }
Rational StopMsAt(int64_t value, Rational bpm) { return Rational(1250 * value) / bpm; }

std::string Fixture(const char *name) { return std::string(KVO_SOURCE_DIR) + "/tests/chart/fixtures/" + name; }

// Times from measure 0's start, as the chart tool prints them.
struct Times {
  ChartTimeline timeline;
  double origin;
  explicit Times(const Chart &c)
      : timeline(BuildChartTimeline(c)), origin(TimelineMs(timeline, int64_t{kFirstMeasureStart} * kSubTicks)) {}
  double At(int64_t place) const { return TimelineMs(timeline, place) - origin; }
};

struct Note {
  int lane;
  Rational ms;
};
struct Long {
  int lane;
  Rational startMs, endMs;
  double endTolerance = 0.1;  // ms
};

std::vector<const ChartEvent *> Notes(const Chart &c) {
  std::vector<const ChartEvent *> out;
  for (const ChartEvent &e : c.events)
    if (e.isNote) out.push_back(&e);
  return out;
}

// The warnings about timing: stops, tempos and the play's length.
std::vector<std::string> WarningIds(const Chart &c) {
  std::vector<std::string> ids;
  for (const ChartWarning &w : c.warnings)
    if (std::string(w.id) == kWarningStopClamped || std::string(w.id) == kWarningTempoIgnored ||
        std::string(w.id) == kWarningChartTooLong)
      ids.push_back(w.id);
  return ids;
}

class RealChartTiming : public ::testing::Test {
 protected:
  void SetUp() override { ResetChartOptions(); }
};

TEST_F(RealChartTiming, FixturesLoadAsWritten) {
  const Rational m120 = MeasureMs(120), m150 = MeasureMs(150), m130 = MeasureMs(130), m1 = MeasureMs(1);
  const Rational fast = MeasureMs(1320000);
  struct Case {
    const char *fixture;
    int8_t lnTypeDefault;
    std::vector<Note> notes;
    std::vector<Long> longNotes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"lntype_default.bms", kLnTypePairs,
       {{1, m120 * Rational(7, 4)}},
       {{1, m120, m120 * Rational(3, 2)}, {1, m120 * 2, m120 * 3}},
       {}},
      // The old reading: one-slot pieces, the second over the note's slot,
      // the open run at the end dropped.
      {"lntype_default.bms", kLnTypeRuns,
       {{1, m120 * Rational(7, 4)}},
       {{1, m120, m120 * Rational(5, 4)}, {1, m120 * Rational(3, 2), m120 * Rational(7, 4)}},
       {}},
      {"stops_exact.bms", kLnTypePairs, {{1, m120}, {1, m120 * 2 + StopMsAt(48, 120)}}, {}, {}},
      {"measure_lengths_exact.bms", kLnTypePairs,
       {{1, m150 * Rational(7, 10) * 9 + m150 * Rational(7, 30)}, {1, m150 * 7}},
       {},
       {}},
      {"stop_at_huge_tempo.bms", kLnTypePairs, {{1, fast}, {1, fast * 2 + StopMsAt(24576, 1320000)}}, {}, {}},
      {"stop_over_ten_minutes.bms", kLnTypePairs, {{1, 0}, {1, m1 + 600000}}, {}, {kWarningStopClamped}},
      {"tempo_too_slow.bms", kLnTypePairs,
       {{1, m130}, {1, m130 * 2}},
       {},
       {kWarningTempoIgnored, kWarningTempoIgnored}},
      // Everything from half through measure 2 lies past the hour; the long
      // note from measure 2's start ends at it (measure 2 starts 6000 ms
      // after position 0, 4000 ms after measure 0).
      {"chart_too_long.bms", kLnTypePairs,
       {{1, m120}, {2, m120 * 2}},
       {{1, m120 * 2, Rational(kMaxPlayMs - 2000), 1000.0}},
       {kWarningChartTooLong}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.fixture) + " rule " + std::to_string(k.lnTypeDefault));
    options.lnTypeDefault = k.lnTypeDefault;
    ChartPtr c = LoadFile(Fixture(k.fixture));
    ASSERT_TRUE(c);
    const Times t(*c);
    const std::vector<const ChartEvent *> notes = Notes(*c);
    ASSERT_EQ(notes.size(), k.notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i]->kind, k.notes[i].lane) << "note " << i;
      EXPECT_NEAR(t.At(EventPlace(*notes[i])), k.notes[i].ms.Value(), 0.1) << "note " << i;
    }
    ASSERT_EQ(c->longNotes.size(), k.longNotes.size());
    for (size_t i = 0; i < c->longNotes.size(); ++i) {
      const LongNote &ln = c->longNotes[i];
      EXPECT_EQ(ln.lane, k.longNotes[i].lane) << "long note " << i;
      EXPECT_NEAR(t.At(LongNoteStartPlace(ln)), k.longNotes[i].startMs.Value(), 0.1) << "long note " << i;
      // A cut long note ends within a place of the hour (915 ms at 0.001 BPM).
      EXPECT_NEAR(t.At(LongNoteEndPlace(ln)), k.longNotes[i].endMs.Value(), k.longNotes[i].endTolerance)
          << "long note " << i;
    }
    EXPECT_EQ(WarningIds(*c), k.warnings);
    EXPECT_EQ(c->notes1P, static_cast<int32_t>(k.notes.size() + k.longNotes.size()));
  }
}

// However many stops, tempo changes and measures of other lengths come
// before a note, its time is within 0.1 ms of the exact one: 300 measures of
// three lengths, three stops in each, a tempo change every seventh, notes
// at fifths of the measures.
TEST_F(RealChartTiming, TimesStayExactOverManyStopsAndLengths) {
  const char *lengths[] = {"0.7", "1.3", "0.55"};
  const Rational lengthValue[] = {Rational(7, 10), Rational(13, 10), Rational(55, 100)};
  const int tempos[] = {137, 90, 201};
  constexpr int kStop = 7;  // 192ths
  constexpr int kMeasures = 300;
  std::string text = "#PLAYER 1\n#BPM 137\n#WAV01 a.wav\n#STOP01 7\n";
  for (int m = 0; m < kMeasures; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d", m);
    text += std::string(head) + "02:" + lengths[m % 3] + "\n";
    if (m % 7 == 0) {
      char tempo[8];
      std::snprintf(tempo, sizeof tempo, "%02X", tempos[m / 7 % 3]);
      text += std::string(head) + "03:" + tempo + "\n";
    }
    text += std::string(head) + "09:010101\n";
    text += std::string(head) + "11:0001000101\n";
  }
  ChartPtr c = Load(text);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->warnings.empty());
  const Times t(*c);
  const std::vector<const ChartEvent *> notes = Notes(*c);
  ASSERT_EQ(notes.size(), size_t{kMeasures * 3});
  // The exact times, measure by measure: a stop at 0, 1/3 and 2/3 of each
  // measure (after the tempo change at its start), notes at 1/5, 3/5, 4/5.
  Rational start(0);
  Rational bpm(137);
  double worst = 0.0;
  size_t k = 0;
  for (int m = 0; m < kMeasures; ++m) {
    if (m % 7 == 0) bpm = Rational(tempos[m / 7 % 3]);
    const Rational length = MeasureMs(bpm) * lengthValue[m % 3];
    const Rational stop = StopMsAt(kStop, bpm);
    for (int fifth : {1, 3, 4}) {
      const int stopsBefore = fifth * 3 > 10 ? 3 : fifth * 3 > 5 ? 2 : 1;  // at 0, 1/3, 2/3
      const Rational exact = start + length * Rational(fifth, 5) + stop * Rational(stopsBefore);
      const double got = t.At(EventPlace(*notes[k++]));
      worst = std::max(worst, std::abs(got - exact.Value()));
    }
    start = start + length + stop * Rational(3);
  }
  EXPECT_LT(worst, 0.1);
  // The chart's length takes the stops whole as well.
  EXPECT_NEAR(c->lengthMs, (start + MeasureMs(bpm) + MeasureMs(137)).Value(), 3.0 * kMeasures / 7 + 2);
}

// The gauge takes #TOTAL with its decimals, in one formula that cannot
// overflow.
TEST_F(RealChartTiming, TotalKeepsItsDecimals) {
  ChartPtr decimal = LoadFile(Fixture("total_decimal.bms"));
  ASSERT_TRUE(decimal);
  EXPECT_EQ(decimal->notes1P, 114);
  EXPECT_DOUBLE_EQ(decimal->total, 359.6);
  EXPECT_EQ(decimal->header.total, 359);  // the header's whole number, as caches and replays keep it
  EXPECT_EQ(GaugeGain(decimal->total, decimal->notes1P), 260);
  EXPECT_EQ(GaugeGain(359, 114), 250);

  ChartPtr huge = LoadFile(Fixture("total_huge.bms"));
  ASSERT_TRUE(huge);
  EXPECT_EQ(GaugeGain(huge->total, huge->notes1P), 1000);
  struct Case {
    double total;
    int32_t notes, gain;
  } cases[] = {
      {300000000.0, 1000000, 1000}, {1e300, 5, 1000}, {-1e300, 5, INT32_MIN}, {0.0, 0, 10}, {200.0, 500, 40},
  };
  for (const Case &g : cases) EXPECT_EQ(GaugeGain(g.total, g.notes), g.gain) << g.total << " " << g.notes;
  // A chart without #TOTAL takes the computed one both ways.
  ChartPtr none = Load("#BPM 120\n#00111:01\n");
  EXPECT_EQ(none->total, none->header.total);
  EXPECT_EQ(none->header.total, 200);
}

}  // namespace
