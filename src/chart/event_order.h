// The order of a chart's events: by position, a stop after the other events
// at its position, and otherwise as they were made.
#pragma once
#include <vector>

#include "chart/chart.h"

namespace event_order {

// For events and anything else that has a position and a kind.
template <typename T>
bool Before(const T &a, const T &b) {
  if (a.position != b.position) return a.position < b.position;
  return (a.kind == kKindStop ? 1 : 0) < (b.kind == kKindStop ? 1 : 0);
}

// Sorts stably with a working buffer of at most kBufferEvents events, so
// sorting the sixteen million events a large chart may hold needs no second
// list beside the first. Lists that are sorted in stretches (a chart's
// events are made measure by measure) cost little more than a pass.
constexpr size_t kBufferEvents = size_t{1} << 16;
void Sort(std::vector<ChartEvent> &events);

}  // namespace event_order
