// The tempo map and the chart's reference tempos.
#include "chart/tempo_map.h"

#include <algorithm>
#include <map>

namespace {

constexpr float kNoTempo = 130.0f;

double MsPerUnit(float bpm) { return 240000.0 / (static_cast<double>(bpm) * 1024.0); }

// Length in ms of span i up to the chart's end (0 for one past the end).
double HeldMs(const TempoMap &map, size_t i) {
  const TempoSpan &s = map.spans[i];
  const int64_t next = i + 1 < map.spans.size() ? map.spans[i + 1].position : map.end;
  const int64_t from = std::max<int64_t>(s.position, 0), to = std::min<int64_t>(next, map.end);
  return to > from ? static_cast<double>(to - from) * MsPerUnit(s.bpm) : 0.0;
}

}  // namespace

TempoMap BuildTempoMap(const Chart &chart) {
  struct Change {
    int32_t position;
    float bpm;
  };
  std::vector<Change> changes;
  for (const ChartEvent &e : chart.events) {
    float bpm = 0.0f;
    if (e.kind == kKindTempo) bpm = static_cast<float>(e.value);
    else if (e.kind == kKindExtendedTempo && e.value >= 0 && e.value < kTempoIds) bpm = chart.bpmValue[e.value];
    else continue;
    if (UsableTempo(bpm)) changes.push_back({std::max(e.position, 0), bpm});
  }
  // The events of a quick load are not sorted; changes at one position keep
  // their order, and the last of them holds.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change &a, const Change &b) { return a.position < b.position; });
  TempoMap map;
  const int32_t mc = std::clamp(chart.header.measureCount, 0, kMeasureLimit);
  map.end = std::max(chart.measureStart[mc], 0);
  map.spans.push_back({0, UsableTempo(chart.header.bpm) ? chart.header.bpm : kNoTempo, 0.0});
  for (const Change &c : changes) {
    TempoSpan &last = map.spans.back();
    if (c.position == last.position) {
      last.bpm = c.bpm;
      continue;
    }
    const double at = last.startMs + static_cast<double>(c.position - last.position) * MsPerUnit(last.bpm);
    map.spans.push_back({c.position, c.bpm, at});
  }
  return map;
}

double TempoMapMs(const TempoMap &map, int64_t position) {
  if (map.spans.empty()) return static_cast<double>(position) * MsPerUnit(kNoTempo);
  // The last span beginning at or before `position` (the first for negatives).
  auto it = std::upper_bound(map.spans.begin(), map.spans.end(), position,
                             [](int64_t p, const TempoSpan &s) { return p < s.position; });
  const TempoSpan &s = it == map.spans.begin() ? *it : *(it - 1);
  return s.startMs + static_cast<double>(position - s.position) * MsPerUnit(s.bpm);
}

float StartTempo(const TempoMap &map) { return map.spans.empty() ? kNoTempo : map.spans.front().bpm; }

float MainTempo(const TempoMap &map) {
  if (map.spans.empty()) return kNoTempo;
  std::map<float, double> held;
  for (size_t i = 0; i < map.spans.size(); ++i) held[map.spans[i].bpm] += HeldMs(map, i);
  float best = map.spans.front().bpm;
  double bestMs = -1.0;
  // In the order the tempos are first reached, so a tie keeps the earlier.
  for (const TempoSpan &s : map.spans) {
    const double ms = held[s.bpm];
    if (ms > bestMs) {
      best = s.bpm;
      bestMs = ms;
    }
  }
  return best;
}

float HighestTempo(const TempoMap &map) {
  if (map.spans.empty()) return kNoTempo;
  float best = 0.0f;
  for (size_t i = 0; i < map.spans.size(); ++i)
    if (HeldMs(map, i) > 0.0) best = std::max(best, map.spans[i].bpm);
  return best > 0.0f ? best : map.spans.front().bpm;
}
