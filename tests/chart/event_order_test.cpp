// The event sort against the standard stable sort: the same order, ties kept
// as made, on lists small enough for the buffer and large enough for merges
// without it, random and sorted in stretches as a chart's lists are.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "chart/event_order.h"

namespace {

// Positions drawn from few values so that ties are everywhere; `value` keeps
// the order of making, which a stable sort must keep among equal keys.
std::vector<ChartEvent> RandomEvents(size_t n, uint32_t seed, int32_t spread, bool stretches) {
  std::mt19937 rng(seed);
  std::vector<ChartEvent> events(n);
  for (size_t i = 0; i < n; ++i) {
    ChartEvent &e = events[i];
    e.position = static_cast<int32_t>(rng() % static_cast<uint32_t>(spread)) - spread / 4;
    // Measure by measure: each stretch of 1,000 rises by the spread.
    if (stretches) e.position += static_cast<int32_t>(i / 1000) * spread;
    e.kind = static_cast<int16_t>(rng() % 4 == 0 ? kKindStop : rng() % 16);
    e.value = static_cast<int16_t>(i & 0x7FFF);
    e.measure = static_cast<int16_t>(i >> 15);
  }
  return events;
}

bool SameOrder(const std::vector<ChartEvent> &a, const std::vector<ChartEvent> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].position != b[i].position || a[i].kind != b[i].kind || a[i].value != b[i].value ||
        a[i].measure != b[i].measure)
      return false;
  return true;
}

TEST(EventOrder, SortsAsTheStableSortDoes) {
  struct Case {
    size_t n;
    int32_t spread;
    bool stretches;
  };
  const size_t big = event_order::kBufferEvents * 5 + 77;  // merges too large for the buffer
  const Case cases[] = {{0, 10, false},     {1, 10, false},    {31, 3, false},       {33, 3, false},
                        {1000, 50, false},  {4097, 7, false},  {70000, 100, true},   {big, 40, false},
                        {big, 1 << 20, false}, {big, 300, true}};
  uint32_t seed = 1;
  for (const Case &c : cases) {
    std::vector<ChartEvent> events = RandomEvents(c.n, seed++, c.spread, c.stretches);
    std::vector<ChartEvent> expected = events;
    std::stable_sort(expected.begin(), expected.end(), event_order::Before<ChartEvent>);
    event_order::Sort(events);
    EXPECT_TRUE(SameOrder(events, expected)) << c.n << " events over " << c.spread;
  }
}

TEST(EventOrder, AStopFollowsTheOtherEventsAtItsPosition) {
  std::vector<ChartEvent> events(3);
  events[0].position = 5;
  events[0].kind = kKindStop;
  events[1].position = 5;
  events[1].kind = 3;
  events[2].position = 4;
  events[2].kind = kKindStop;
  event_order::Sort(events);
  EXPECT_EQ(events[0].position, 4);
  EXPECT_EQ(events[1].kind, 3);
  EXPECT_EQ(events[2].kind, kKindStop);
}

}  // namespace
