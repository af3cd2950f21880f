// Placing a frame's notes: 2000 notes over a chart with a tempo change every
// measure, by their ticks (the speed ladder, the reference) and by the time
// left until they reach the line (the constant scroll time).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/state_machine.h"
#include "chart/chart.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/settings.h"

namespace {

std::unique_ptr<Chart> TempoChart() {
  auto chart = std::make_unique<Chart>();
  chart->header.bpm = 150.0f;
  chart->header.measureCount = 200;
  for (int m = 0; m <= kMeasureLimit; ++m) chart->measureStart[m] = kFirstMeasureStart + 1024 * m;
  for (int m = 0; m < 200; ++m) {
    ChartEvent e{};
    e.kind = kKindTempo;
    e.position = kFirstMeasureStart + 1024 * m;
    e.value = 120 + (m * 37) % 130;
    e.measure = m;
    chart->events.push_back(e);
  }
  for (int i = 0; i < 2000; ++i) {
    ChartEvent e{};
    e.kind = i % 16;
    e.position = 2048 + i * 8;
    e.measure = (e.position - kFirstMeasureStart) / 1024;
    e.speed = 1.0f;
    chart->events.push_back(e);
  }
  return chart;
}

void BM_NotePlacement(benchmark::State &state) {
  auto chart = TempoChart();
  ResetScrollSettings();
  scrollMode = state.range(0) ? kScrollConstant : kScrollLadder;
  StartScrollTime(*chart);
  runningPlay = PlayState{};
  runningPlay.playPosition = 2000;
  const int32_t scroll = 400;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const ChartEvent &e : chart->events) {
      if (e.kind >= 16) continue;
      const int64_t ahead = scrollTime.constant ? DrawnTicksAhead(runningPlay, e.position)
                                                : static_cast<int64_t>(e.position) - runningPlay.playPosition;
      sum += FallDistance(ahead, scroll, e.speed, false);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(state.range(0) ? "constant: by time" : "ladder: by ticks (reference)");
  ResetScrollSettings();
  scrollTime = ScrollTimeState{};
}
BENCHMARK(BM_NotePlacement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
