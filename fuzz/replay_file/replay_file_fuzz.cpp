// A replay file of any bytes either fails to read or passes both passes
// against the fixed chart below with every lane, speed, option and key code
// in range and the play-back list in order. The corpus holds replays of this
// chart (single, old form, course).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/chart.h"
#include "replay/replay.h"

namespace {
const char kChart[] =
    "#PLAYER 1\n#GENRE g\n#TITLE fuzz\n#ARTIST a\n#BPM 120\n#PLAYLEVEL 3\n#LNTYPE 1\n#WAV01 a.wav\n"
    "#00111:01010101\n#00112:0001\n#00113:01020102\n#00151:01000001\n#00216:01\n#00201:0202\n";
constexpr std::string_view kChartPath = "/nonexistent-kvo-fuzz/chart.bme";

void CheckRecord(const ChartRecord &record) {
  options = OptionBlock{};
  playModifiers = PlayModifiers{};
  if (!ReplayHeaderPass(record, options, playModifiers)) return;
  if (options.playMode < 0 || options.playMode > 4 || options.note < 0 || options.note > 4) std::abort();
  Chart *chart = LoadChartBytes(kChartPath, kChart, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
  if (!chart) std::abort();
  std::vector<PlaybackEntry> list;
  if (ReplayFullPass(record, *chart, ChartFingerprint(kChart), options, list)) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (!ValidInputCode(list[i].code)) std::abort();
      if (i > 0 && list[i - 1].position > list[i].position) std::abort();
    }
  } else if (!list.empty()) {
    std::abort();
  }
  for (const ChartEvent &e : chart->events) {
    if (e.kind < 0 || (e.kind >= kLanes && e.kind < kKindBackgroundSound)) std::abort();
    if (e.kind < kLanes && !std::isfinite(e.speed)) std::abort();
  }
  for (const LongNote &ln : chart->longNotes)
    if (ln.lane < 0 || ln.lane >= kLanes || !std::isfinite(ln.speed)) std::abort();
  FreeChart(chart);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  ReplayBuffer buffer;
  if (LoadSingleReplayFile(bytes, buffer)) {
    ChartRecord record;
    if (ParseChartRecord(buffer, record)) CheckRecord(record);
  } else if (LoadCourseReplayFile(bytes, buffer)) {
    uint8_t head[12];
    if (!buffer.Read(head, sizeof head)) return 0;
    const uint32_t count = head[8] | head[9] << 8 | head[10] << 16 | static_cast<uint32_t>(head[11]) << 24;
    for (uint32_t i = 0; i < count && i < 8; ++i) {
      ChartRecord record;
      const size_t at = buffer.Tell();
      if (!ParseChartRecord(buffer, record)) break;
      if (buffer.Tell() <= at) std::abort();
      CheckRecord(record);
    }
  }
  ReplayTail tail;
  ReadReplayTail(data, size, tail, nullptr);
  return 0;
}
