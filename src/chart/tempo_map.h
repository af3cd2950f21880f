// A chart's tempo over its positions: where each tempo begins and the chart
// time it begins at, for placing notes by time and for the reference tempos
// of the scroll-time option. Built once per chart, read every frame.
#pragma once
#include <cstdint>
#include <vector>

#include "chart/chart.h"

struct TempoSpan {
  int32_t position;  // where this tempo begins, in units (1024 a 4/4 measure)
  float bpm;
  double startMs;    // chart time at `position`, at the normal rate, stops left out
};

struct TempoMap {
  std::vector<TempoSpan> spans;  // in position order; the first begins at 0
  int32_t end = 0;               // the chart's end position
};

// The chart's tempo changes (channels 03 and 08) from #BPM on. Changes to an
// unusable tempo are left out, as the play ignores them.
TempoMap BuildTempoMap(const Chart &chart);

// Chart time in ms at `position`; before 0 and after the last change the
// nearest tempo goes on.
double TempoMapMs(const TempoMap &map, int64_t position);

// The reference tempos: the tempo at the start; the one held longest in time
// up to the chart's end (the earlier one on a tie); the highest held for any
// length before the end. A map without spans gives 130.
float StartTempo(const TempoMap &map);
float MainTempo(const TempoMap &map);
float HighestTempo(const TempoMap &map);
