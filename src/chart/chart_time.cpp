// A chart's times over exact places, stops at the tempo in force.
#include "chart/chart_time.h"

#include <algorithm>
#include <cmath>
#include <string>

double StopMs(int32_t value, float bpm) {
  if (!UsableTempo(bpm) || value <= 0) return 0.0;
  // value / 192 of a measure of 240000 / bpm ms.
  const double ms = 1250.0 * static_cast<double>(value) / static_cast<double>(bpm);
  return std::min(ms, kMaxStopMs);
}

int64_t EventPlace(const ChartEvent &e) {
  int64_t tick = e.position;
  if (e.kind == kKindStop) --tick;
  else if (e.kind >= 0 && e.kind < kLanes && e.judgement == kJudgementNever && e.hidden) ++tick;
  return tick * kSubTicks + e.subTick;
}

namespace {

double MsPerPlace(float bpm) { return 240000.0 / (static_cast<double>(bpm) * 1024.0 * kSubTicks); }

}  // namespace

ChartTimeline BuildChartTimeline(const Chart &chart, std::vector<ChartWarning> *warnings) {
  struct Mark {
    int64_t place;
    bool stop;
    int32_t value;
    float bpm;
  };
  std::vector<Mark> marks;
  for (const ChartEvent &e : chart.events) {
    if (e.kind == kKindTempo) {
      marks.push_back({EventPlace(e), false, 0, static_cast<float>(e.value)});
    } else if (e.kind == kKindExtendedTempo) {
      if (e.value >= 0 && e.value < kTempoIds && UsableTempo(chart.bpmValue[e.value]))
        marks.push_back({EventPlace(e), false, 0, chart.bpmValue[e.value]});
    } else if (e.kind == kKindStop && e.value >= 0 && e.value < kStopIds && chart.stopValue[e.value] > 0) {
      marks.push_back({EventPlace(e), true, chart.stopValue[e.value], 0.0f});
    }
  }
  // At one place the tempo changes first and the stops then run at it; the
  // events of a quick load are not sorted.
  std::stable_sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
    if (a.place != b.place) return a.place < b.place;
    return !a.stop && b.stop;
  });
  ChartTimeline t;
  const float startBpm = UsableTempo(chart.header.bpm) ? chart.header.bpm : 130.0f;
  t.spans.push_back({0, 0.0, MsPerPlace(startBpm)});
  float bpm = startBpm;
  for (const Mark &m : marks) {
    if (!m.stop && !UsableTempo(m.bpm)) continue;
    const ChartTimeline::Span &last = t.spans.back();
    const double at = last.ms + static_cast<double>(m.place - last.place) * last.msPerPlace;
    if (!m.stop) {
      bpm = m.bpm;
      if (m.place == last.place) {
        t.spans.back().msPerPlace = MsPerPlace(bpm);  // a second change at one place
        continue;
      }
      t.spans.push_back({m.place, at, MsPerPlace(bpm)});
      continue;
    }
    const double whole = 1250.0 * static_cast<double>(m.value) / static_cast<double>(bpm);
    const double ms = StopMs(m.value, bpm);
    if (warnings && whole > kMaxStopMs && warnings->size() < kMaxChartWarnings) {
      const int64_t tick = m.place / kSubTicks;
      int32_t measure = 0;
      while (measure + 1 < kMeasureLimit && chart.measureStart[measure + 1] <= tick) ++measure;
      warnings->push_back({kWarningStopClamped, 0,
                           "a stop of " + std::to_string(m.value) + "/192 in measure " + std::to_string(measure) +
                               " lasts over 10 minutes at its tempo; cut to 10 minutes"});
    }
    t.spans.push_back({m.place, at + ms, MsPerPlace(bpm)});
  }
  return t;
}

double TimelineMs(const ChartTimeline &t, int64_t place) {
  if (t.spans.empty()) return static_cast<double>(place) * MsPerPlace(130.0f);
  // The last span that begins before `place` (at its own place a stop has
  // not begun yet); the first one for places at or before it.
  auto it = std::lower_bound(t.spans.begin(), t.spans.end(), place,
                             [](const ChartTimeline::Span &s, int64_t p) { return s.place < p; });
  const ChartTimeline::Span &s = it == t.spans.begin() ? *it : *(it - 1);
  return s.ms + static_cast<double>(place - s.place) * s.msPerPlace;
}

int64_t TimelinePlaceAfter(const ChartTimeline &t, double ms) {
  if (t.spans.empty()) return 0;
  // The last span whose time begins at or before `ms`.
  auto it = std::upper_bound(t.spans.begin(), t.spans.end(), ms,
                             [](double v, const ChartTimeline::Span &s) { return v < s.ms; });
  const ChartTimeline::Span &s = it == t.spans.begin() ? *it : *(it - 1);
  const double ahead = (ms - s.ms) / s.msPerPlace;
  int64_t place = ahead < 9.0e15 ? s.place + static_cast<int64_t>(std::floor(std::max(ahead, 0.0))) + 1 : INT64_MAX / 2;
  // Inside a stop the time stands at the stop's place.
  if (it != t.spans.end()) place = std::min(place, it->place + 1);
  return place;
}
