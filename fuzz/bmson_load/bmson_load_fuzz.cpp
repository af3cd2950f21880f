// A bmson chart load must take any bytes: either a chart whose lanes, kinds,
// positions and slices are all inside kvo's bounds, or none with a reason.
// The first two bytes choose full or quick, the play mode, DPMETHOD and NOTE.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chart/chart.h"
#include "platform/random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool full = data[0] & 1;
  ChartOptions opts;
  opts.laneArrangement = static_cast<int8_t>((data[0] >> 1) % 5);
  opts.playMode = static_cast<int8_t>(data[1] % 5);
  opts.dpMethod = static_cast<int8_t>((data[1] >> 3) % 3);
  SeedGameRandom(data[1]);
  std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
  std::string why;
  Chart *c = LoadChartBytes("/nonexistent-kvo-fuzz/chart.bmson", text, full, opts, GameChartRandom(), &why);
  if (!c) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (c->eventCount != c->events.size() || c->longNoteCount != c->longNotes.size()) std::abort();
  if (c->header.measureCount < 0 || c->header.measureCount > kMeasureLimit) std::abort();
  const int32_t end = c->measureStart[static_cast<size_t>(c->header.measureCount)];
  for (const ChartEvent &e : c->events) {
    if (e.kind < 0 || (e.kind >= kLanes && e.kind < kKindBackgroundSound) || e.kind > kKindVideoStart)
      std::abort();
    if (e.position < kFirstMeasureStart || e.position > end + 1) std::abort();
    const KeySoundStart k = KeySoundOf(*c, e.value);
    if (k.slot < 0 || k.slot >= kKeySoundIds || !(k.offsetMs >= 0)) std::abort();
  }
  for (const LongNote &ln : c->longNotes)
    if (ln.lane < 0 || ln.lane >= kLanes || ln.end <= ln.start || ln.end > end + 2) std::abort();
  FreeChart(c);
  return 0;
}
