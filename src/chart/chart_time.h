// A chart's times: the tempo changes and stops in order, over places exact to
// 1/256 of a tick, in double precision. The chart tool prints them, the
// loader bounds a chart's length with them, tests compare them with exact
// arithmetic.
#pragma once
#include <cstdint>
#include <vector>

#include "chart/chart.h"

// A place is a position in 256ths of a tick: position x kSubTicks + subTick.
// Stops sit one tick after their pair and invisible notes one tick before it
// (so that the event order puts them where they act); their places are the
// pairs' own.
int64_t EventPlace(const ChartEvent &e);
inline int64_t LongNoteStartPlace(const LongNote &ln) { return int64_t{ln.start} * kSubTicks + ln.startSubTick; }
// The tail's own place (`end` is one tick after the tail).
inline int64_t LongNoteEndPlace(const LongNote &ln) { return (int64_t{ln.end} - 1) * kSubTicks + ln.endSubTick; }

struct ChartTimeline {
  struct Span {
    int64_t place;    // where the span begins
    double ms;        // chart time just after `place`
    double msPerPlace;
  };
  // In place order; a stop is a span at its own place whose time is that of
  // the stop's end: what lies at the stop's place comes before the stop.
  std::vector<Span> spans;
};

// The timeline of the chart's tempo changes (channels 03 and 08, unusable
// tempos left out) and stops from its #BPM on. A stop longer than kMaxStopMs
// at the tempo in force is cut to it, with a warning into `warnings` when
// given.
ChartTimeline BuildChartTimeline(const Chart &chart, std::vector<ChartWarning> *warnings = nullptr);
// Chart time in ms of `place` from place 0 (stops before it included).
double TimelineMs(const ChartTimeline &timeline, int64_t place);
// The first place whose time is above `ms` (for a time past the last span,
// as the last tempo goes on).
int64_t TimelinePlaceAfter(const ChartTimeline &timeline, double ms);
