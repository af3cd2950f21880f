// LoadChart must accept any bytes under any options: the first three bytes
// choose full or quick, NOTE, play mode, DPMETHOD, key style and modifier
// bytes 0 and 3; the rest is the chart. Every lane stays within 0-15, every
// list count matches and every event's value fits the tables it indexes;
// the tempo map runs forward and its reference tempos are tempos the play
// can take; the chart's times run forward and nothing lies past an hour of
// play.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "chart/chart.h"
#include "chart/chart_time.h"
#include "chart/tempo_map.h"
#include "platform/random.h"
#include "settings/option_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const bool full = data[0] & 1;
  ChartOptions opts;
  opts.laneArrangement = static_cast<int8_t>((data[0] >> 1) % 5);
  opts.playMode = static_cast<int8_t>(data[1] % 5);
  opts.dpMethod = static_cast<int8_t>((data[1] >> 3) % 3);
  opts.keyStyle = static_cast<int8_t>((data[1] >> 5) & 1);
  opts.scratchVariation = data[2] & 1;
  opts.noteSpeeds = static_cast<uint8_t>((data[2] >> 1) % 3);
  SeedGameRandom(data[2]);
  std::string_view text(reinterpret_cast<const char *>(data + 3), size - 3);
  Chart *c = LoadChartBytes("/nonexistent-kvo-fuzz/chart.bme", text, full, opts, GameChartRandom());
  if (!c) std::abort();
  if (c->eventCount != c->events.size() || c->longNoteCount != c->longNotes.size()) std::abort();
  for (const ChartEvent &e : c->events) {
    if (e.kind < 0 || (e.kind >= kLanes && e.kind < kKindBackgroundSound) || e.kind > kKindSpeed) std::abort();
    // The play looks every value up in a table sized by the object ids.
    if (e.value < 0 || e.value >= kObjectIds) std::abort();
    // A scroll or speed change names a factor that was read (and cut).
    if (e.kind == kKindScroll || e.kind == kKindSpeed) {
      if (e.value >= kKeySoundIds) std::abort();
      const float factor = (e.kind == kKindScroll ? c->scrollValue : c->speedValue)[static_cast<size_t>(e.value)];
      if (!std::isfinite(factor) || std::fabs(factor) > kMaxScrollFactor) std::abort();
    }
  }
  for (const LongNote &ln : c->longNotes)
    if (ln.lane < 0 || ln.lane >= kLanes) std::abort();
  if (c->header.measureCount < 0 || c->header.measureCount > kMeasureLimit) std::abort();
  const TempoMap map = BuildTempoMap(*c);
  if (map.spans.empty() || map.spans.front().position != 0) std::abort();
  for (size_t i = 1; i < map.spans.size(); ++i) {
    const TempoSpan &a = map.spans[i - 1], &b = map.spans[i];
    if (b.position <= a.position || !(b.startMs >= a.startMs) || !std::isfinite(b.startMs)) std::abort();
  }
  for (float bpm : {StartTempo(map), MainTempo(map), HighestTempo(map)})
    if (!UsableTempo(bpm)) std::abort();
  const ChartTimeline timeline = BuildChartTimeline(*c);
  for (size_t i = 1; i < timeline.spans.size(); ++i) {
    const ChartTimeline::Span &a = timeline.spans[i - 1], &b = timeline.spans[i];
    if (b.place < a.place || !(b.ms >= a.ms) || !std::isfinite(b.ms)) std::abort();
  }
  if (c->lengthMs > kMaxPlayMs) std::abort();
  for (const ChartEvent &e : c->events)
    if (TimelineMs(timeline, EventPlace(e)) > kMaxPlayMs + 1.0) std::abort();
  FreeChart(c);
  return 0;
}
