// The order of a fully loaded chart's long notes: notes a and b trade places
// when a contains b, for every a in list order and inside it every b in
// order. The loader runs this on groups of linked notes with a vector search;
// here the plain pass over the whole list is the reference.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chart_test_util.h"

namespace {

void TradeContained(std::vector<LongNote> &lns) {
  for (size_t a = 0; a < lns.size(); ++a)
    for (size_t b = 0; b < lns.size(); ++b)
      if (b != a && lns[a].start <= lns[b].start && lns[a].end >= lns[b].end) std::swap(lns[a], lns[b]);
}

// Long notes of both rules on all sixteen lanes, nested across lanes, with
// equal starts and ends and runs of notes that touch.
std::string RandomLongNotes(uint32_t seed, int measures) {
  std::mt19937 rng(seed);
  static const char *kChannels[] = {"51", "52", "53", "54", "55", "56", "58", "59",
                                    "61", "62", "63", "64", "65", "66", "68", "69"};
  std::string t = seed % 2 ? "#LNTYPE 1\n" : "#LNTYPE 2\n";
  for (int m = 0; m < measures; ++m) {
    for (const char *ch : kChannels) {
      if (rng() % 3 == 0) continue;
      const int pairs = 1 << (rng() % 5);  // 1 to 16 a measure
      std::string line = "#" + std::string(3 - std::to_string(m).size(), '0') + std::to_string(m) + ch + ":";
      for (int k = 0; k < pairs; ++k) line += rng() % 2 ? "01" : "00";
      t += line + "\n";
    }
  }
  return t;
}

TEST(LongNoteOrder, TradesMatchThePlainPass) {
  int traded = 0;  // seeds whose order the pass changed
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::string text = RandomLongNotes(seed, 6 + static_cast<int>(seed % 4) * 10);
    ResetChartOptions();
    ChartPtr quick = Load(text, false);
    ResetChartOptions();
    ChartPtr full = Load(text, true);
    ASSERT_TRUE(quick && full);
    ASSERT_GT(quick->longNotes.size(), 20u);
    std::vector<LongNote> expected = quick->longNotes;
    TradeContained(expected);
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i].start != quick->longNotes[i].start || expected[i].lane != quick->longNotes[i].lane) {
        ++traded;
        break;
      }
    ASSERT_EQ(full->longNotes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(full->longNotes[i].start, expected[i].start) << i;
      EXPECT_EQ(full->longNotes[i].end, expected[i].end) << i;
      EXPECT_EQ(full->longNotes[i].lane, expected[i].lane) << i;
      EXPECT_EQ(full->longNotes[i].startMeasure, expected[i].startMeasure) << i;
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(traded, 10) << "the charts hold notes inside others";
}

}  // namespace
