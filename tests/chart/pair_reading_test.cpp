// The loader skips empty pairs sixteen at a time and reads each lane's
// long-note lines alone; here a plain reading, pair by pair and measure by
// measure, is the reference for the notes and long notes of random charts:
// both long-note rules, several lines of a lane in one measure, measures
// without a line, pairs that are no id, lines long and short.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chart/chart_text.h"
#include "chart_test_util.h"

namespace {

struct Line {
  int measure, channel;
  std::string pairs;
};

struct RandomChart {
  int lnType;
  int measures;
  std::vector<Line> lines;  // in file order, measure by measure
  std::string Text() const {
    std::string t = "#LNTYPE " + std::to_string(lnType) + "\n";
    for (const Line &l : lines) {
      char head[16];
      std::snprintf(head, sizeof head, "#%03d%02d:", l.measure, l.channel);
      t += head + l.pairs + "\n";
    }
    return t;
  }
};

RandomChart MakeChart(uint32_t seed) {
  std::mt19937 rng(seed);
  RandomChart c;
  c.lnType = seed % 2 ? 1 : 2;
  c.measures = 3 + static_cast<int>(rng() % 12);
  static const int kChannels[] = {11, 12, 16, 19, 51, 52, 56, 61, 69};
  static const char *kPairs[] = {"00", "00", "00", "01", "0Z", "ZZ", "1a", "!!", "0_"};
  for (int m = 0; m < c.measures; ++m) {
    for (int ch : kChannels) {
      const int copies = static_cast<int>(rng() % 3);  // 0: the lane skips this measure
      for (int k = 0; k < copies; ++k) {
        const int pairs = static_cast<int>(rng() % 40);
        Line l{m, ch, ""};
        for (int i = 0; i < pairs; ++i) l.pairs += kPairs[rng() % 9];
        if (rng() % 7 == 0) l.pairs += "0";  // an odd character at the end
        c.lines.push_back(l);
      }
    }
  }
  // The chart ends after its last measure that has a line.
  c.measures = c.lines.empty() ? 0 : c.lines.back().measure + 1;
  return c;
}

int Lane(int channel) {
  static const int kUnits[10] = {-1, 1, 2, 3, 4, 5, 0, -1, 6, 7};
  const int u = kUnits[channel % 10];
  return channel / 10 % 2 == 0 ? u + 8 : u;  // 2x and 6x: second side
}

int32_t Position(int m, size_t i, size_t n) {
  return kFirstMeasureStart + m * 1024 + static_cast<int32_t>(1024 * i / n);
}

// Long notes as the plain reading makes them.
std::vector<LongNote> ReferenceLongNotes(const RandomChart &c) {
  std::vector<LongNote> out;
  const int32_t end = kFirstMeasureStart + c.measures * 1024;
  for (int lane = 0; lane < kLanes; ++lane) {
    bool open = false;
    LongNote ln{};
    for (int m = 0; m < c.measures; ++m) {
      bool seen = false;
      for (const Line &l : c.lines) {
        if (l.measure != m || l.channel < 50 || Lane(l.channel) != lane) continue;
        seen = true;
        const size_t n = l.pairs.size() / 2;
        for (size_t i = 0; i < n; ++i) {
          const int id = chart_text::Id36(l.pairs[2 * i], l.pairs[2 * i + 1]);
          if (id == 0 && !open) continue;
          if (c.lnType == 1) {
            if (id == 0) continue;
            if (!open) {
              ln = LongNote{};
              ln.start = Position(m, i, n);
              ln.end = end + 1;
              ln.value = id;
              ln.lane = lane;
              ln.startMeasure = ln.endMeasure = m;
              open = true;
            } else {
              ln.end = Position(m, i, n) + 1;
              ln.endMeasure = m;
              out.push_back(ln);
              open = false;
            }
          } else if (id != 0) {
            if (!open) {
              ln = LongNote{};
              ln.start = Position(m, i, n);
              ln.value = id;
              ln.lane = lane;
              ln.startMeasure = m;
              open = true;
            }
            ln.end = Position(m, i + 1, n) + 1;
            ln.endMeasure = m;
          } else {
            out.push_back(ln);
            open = false;
          }
        }
      }
      if (!seen && c.lnType != 1 && open) {
        ln.endMeasure = m;
        out.push_back(ln);
        open = false;
      }
    }
  }
  return out;
}

// The notes of channels 1x and 2x in the order the lines give them.
std::vector<ChartEvent> ReferenceNotes(const RandomChart &c) {
  std::vector<ChartEvent> out;
  for (int m = 0; m < c.measures; ++m) {
    for (const Line &l : c.lines) {
      if (l.measure != m || l.channel >= 50) continue;
      const size_t n = l.pairs.size() / 2;
      for (size_t i = 0; i < n; ++i) {
        const int id = chart_text::Id36(l.pairs[2 * i], l.pairs[2 * i + 1]);
        if (id == 0) continue;
        ChartEvent e{};
        e.position = Position(m, i, n);
        e.value = static_cast<int16_t>(id);
        e.kind = static_cast<int16_t>(Lane(l.channel));
        out.push_back(e);
      }
    }
  }
  return out;
}

TEST(PairReading, NotesAndLongNotesMatchThePlainReading) {
  size_t longNotes = 0, notes = 0, placeholders = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const RandomChart c = MakeChart(seed);
    ResetChartOptions();
    ChartPtr chart = Load(c.Text(), false);  // as read: no arrangement, no trades, no sort
    ASSERT_TRUE(chart);
    const std::vector<LongNote> lns = ReferenceLongNotes(c);
    ASSERT_EQ(chart->longNotes.size(), lns.size());
    for (size_t i = 0; i < lns.size(); ++i) {
      const LongNote &a = chart->longNotes[i], &b = lns[i];
      EXPECT_TRUE(a.start == b.start && a.end == b.end && a.value == b.value && a.lane == b.lane &&
                  a.startMeasure == b.startMeasure && a.endMeasure == b.endMeasure)
          << "long note " << i;
    }
    std::vector<ChartEvent> got;
    for (const ChartEvent &e : chart->events)
      if ((e.kind >= 0 && e.kind < kLanes) || e.kind == kKindLongNoteStart) got.push_back(e);
    const std::vector<ChartEvent> want = ReferenceNotes(c);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // A note at a long note's head on its lane stands in for the head.
      bool head = false;
      for (const LongNote &ln : lns) head |= ln.lane == want[i].kind && ln.start == want[i].position;
      placeholders += head;
      EXPECT_TRUE(got[i].position == want[i].position && got[i].value == want[i].value &&
                  got[i].kind == (head ? kKindLongNoteStart : want[i].kind))
          << "note " << i;
    }
    longNotes += lns.size();
    notes += want.size();
  }
  // The cases hold enough of both to mean something.
  EXPECT_GT(longNotes, 500u);
  EXPECT_GT(notes, 2000u);
  EXPECT_GT(placeholders, 20u);
}

}  // namespace
