// One frame of the play loop's logic on a dense chart: 16 lanes, 2000 notes
// within the scanned 16 measures and 100 long notes, the clock held still so
// every frame does the same work. Nothing is drawn (no display is open).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "settings/option_block.h"

namespace {

std::unique_ptr<Chart> DenseChart() {
  auto chart = std::make_unique<Chart>();
  chart->header.bpm = 150.0f;
  chart->header.rank = 3;
  chart->header.total = 300;
  chart->header.measureCount = 40;
  for (int m = 0; m <= kMeasureLimit; ++m) chart->measureStart[m] = kFirstMeasureStart + 1024 * m;
  // Notes from measure 1 on, so none is passed or missed while the clock stands at measure 0.
  for (int i = 0; i < 2000; ++i) {
    ChartEvent e{};
    e.kind = i % 16;
    e.position = 2048 + i * 8;
    e.measure = (e.position - kFirstMeasureStart) / 1024;
    e.value = 1 + i % 30;
    e.speed = 1.0f;
    e.isNote = 1;
    chart->events.push_back(e);
  }
  for (int i = 0; i < 100; ++i) {
    LongNote ln{};
    ln.lane = i % 16;
    ln.start = 2052 + i * 160;
    ln.end = ln.start + 96;
    ln.value = 2;
    ln.speed = 1.0f;
    chart->longNotes.push_back(ln);
  }
  chart->eventCount = static_cast<uint32_t>(chart->events.size());
  chart->longNoteCount = static_cast<uint32_t>(chart->longNotes.size());
  chart->notes1P = chart->notes2P = 1050;
  return chart;
}

void BM_PlayFrameLogic(benchmark::State &state) {
  options = OptionBlock{};
  playModifiers = PlayModifiers{};
  options.playMode = 2;
  options.keyStyle = 1;
  options.speed1 = options.speed2 = 1.0f;
  HeadlessSetClockReadStep(0);
  HeadlessSetClock(1000);
  auto chart = DenseChart();
  SetupSinglePlay(chart.get());
  appState = kStatePlay;
  ClearPlayWorkingBlock(runningPlay);
  ClearPlayPhaseFlag(runningPlay);
  PlayFrame(runningPlay, PlayKind::kSingle, 0, chart.get());
  PlayFrame(runningPlay, PlayKind::kSingle, 0, chart.get());
  runningPlay.playPosition = runningPlay.refPosition = 1900;  // just before the notes
  for (auto _ : state) {
    PlayFrame(runningPlay, PlayKind::kSingle, 0, chart.get());
    benchmark::DoNotOptimize(runningPlay.candidates);
  }
  state.counters["events"] = static_cast<double>(chart->events.size());
}
BENCHMARK(BM_PlayFrameLogic);

}  // namespace
