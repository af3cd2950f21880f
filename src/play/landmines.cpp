// Landmines in a play: each lane's mines in position order with a cursor at
// the first one the judgement position has not passed, and which have gone
// off. Presses and releases set them off; nothing here judges or counts.
#include <algorithm>
#include <array>
#include <vector>

#include "chart/chart.h"
#include "play/play.h"

namespace {

// The lane's mines of `chart`, or none when the index is of another chart.
LaneMines *MinesOf(PlayState &play, const Chart &chart, int lane) {
  if (play.mines.chart != &chart || lane < 0 || lane >= 16) return nullptr;
  LaneMines &m = play.mines.lanes[lane];
  return m.events.empty() ? nullptr : &m;
}

void GoOff(PlayState &play, int stage, Chart &chart, LaneMines &m, size_t k, int lane) {
  (void)stage;
  if (m.goneOff[k]) return;
  m.goneOff[k] = 1;
  const ChartEvent &e = chart.events[m.events[k]];
  const int side = SideOfLane(lane);
  int32_t &gauge = playStats[kStatGauge + side];
  const int32_t before = gauge;
  if (e.value >= kMineEmptiesGauge) gauge = -1000;
  else gauge -= std::max<int32_t>(e.value, 0) * kMineUnitsPerValue;
  TriggerChartSound(chart, kMineSoundSlot, 1);
  if (playObserver.mine) playObserver.mine(side, lane, before - gauge, playStats);
}

// The first entry at or after `position`.
size_t FirstAtOrAfter(const Chart &chart, const LaneMines &m, int64_t position) {
  return static_cast<size_t>(std::partition_point(m.events.begin(), m.events.end(), [&](uint32_t i) {
                               return chart.events[i].position < position;
                             }) -
                             m.events.begin());
}

}  // namespace

void ResetMines(PlayState &play, const Chart &chart) {
  play.mines.chart = &chart;
  for (LaneMines &m : play.mines.lanes) m = LaneMines{};
  for (uint32_t i = 0; i < chart.events.size(); ++i) {
    const ChartEvent &e = chart.events[i];
    if (e.mine && e.kind >= 0 && e.kind < 16) play.mines.lanes[e.kind].events.push_back(i);
  }
  for (LaneMines &m : play.mines.lanes) {
    // Sorted events come in position order already; a quick load's may not.
    std::stable_sort(m.events.begin(), m.events.end(),
                     [&](uint32_t a, uint32_t b) { return chart.events[a].position < chart.events[b].position; });
    m.goneOff.assign(m.events.size(), 0);
  }
}

void MinesPressed(PlayState &play, int stage, Chart &chart, int lane, uint32_t start) {
  // A press reported after the judgement position passed its own start
  // still covers the mines passed since.
  LaneMines *m = MinesOf(play, chart, lane);
  if (!m) return;
  for (size_t k = FirstAtOrAfter(chart, *m, start); k < m->passed; ++k) GoOff(play, stage, chart, *m, k, lane);
}

void MinesReleased(PlayState &play, int stage, Chart &chart, int lane, uint32_t start, uint32_t end) {
  LaneMines *m = MinesOf(play, chart, lane);
  if (!m) return;
  for (size_t k = FirstAtOrAfter(chart, *m, start);
       k < m->events.size() && chart.events[m->events[k]].position <= static_cast<int64_t>(end); ++k) {
    GoOff(play, stage, chart, *m, k, lane);
  }
}

void MinesPassed(PlayState &play, int stage, Chart &chart, int64_t judged) {
  if (play.mines.chart != &chart) return;
  for (int lane = 0; lane < 16; ++lane) {
    LaneMines &m = play.mines.lanes[lane];
    const uint32_t start = play.pressStart[lane];
    while (m.passed < m.events.size()) {
      ChartEvent &e = chart.events[m.events[m.passed]];
      if (e.position > judged) break;
      if (start != 0 && static_cast<int64_t>(start) <= e.position) GoOff(play, stage, chart, m, m.passed, lane);
      // Passed: no longer drawn, and the event walk goes by it.
      e.hidden = 1;
      ++m.passed;
    }
  }
}
