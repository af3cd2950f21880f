// Demo play: the chart's own notes as a list of presses, played back by the
// default feeder as if they had been recorded.
#include <algorithm>

#include "chart/chart.h"
#include "input/input.h"
#include "play/play.h"
#include "settings/option_block.h"

// Turns the chart's notes and long notes into a tick-ordered list of presses and releases, which
// FeedDemoList then plays as the clock reaches them. The list must be built before feeding, and
// the feeder marks entries done in place.
void BuildDemoList(PlayState &play, const Chart &chart) {
  play.demoList.clear();
  auto skipped = [](int lane) { return options.keyStyle == 0 && (lane % 8 == 6 || lane % 8 == 7); };
  for (const ChartEvent &e : chart.events) {
    if (e.kind < 0 || e.kind >= 16 || e.isNote != 1 || skipped(e.kind)) continue;
    const uint32_t tick = static_cast<uint32_t>(e.position);
    play.demoList.push_back({tick, e.kind, true, false});
    play.demoList.push_back({tick + 1, e.kind, false, false});
  }
  for (const LongNote &ln : chart.longNotes) {
    if (ln.lane < 0 || ln.lane >= 16) continue;
    play.demoList.push_back({static_cast<uint32_t>(ln.start), ln.lane, true, false});
    play.demoList.push_back({static_cast<uint32_t>(ln.end) + 1, ln.lane, false, false});
  }
  // Stability matters: notes at 100 and 101 in one lane give a release and a press both at 101,
  // and insertion order keeps the release first.
  std::stable_sort(play.demoList.begin(), play.demoList.end(), [](const DemoEntry &a, const DemoEntry &b) {
    return a.tick != b.tick ? a.tick < b.tick : a.lane < b.lane;
  });
}

void FeedDemoList(PlayState &play, int stage, Chart &chart) {
  const uint32_t now = play.playPosition;
  for (DemoEntry &entry : play.demoList) {
    // Relies on the sort; each call rescans from the front, so done stops repeats.
    if (entry.tick > now) break;
    if (entry.done) continue;
    entry.done = true;
    const int lane = entry.lane;
    playStats[kStatLaneDown + lane] = entry.down ? 1 : 0;
    ForceAction(P1Scratch + lane, entry.down);
    if (playStats[kStatLaneAuto + lane]) continue;
    // Judged at the entry's own tick, so a late frame does not shift the timing.
    if (entry.down) PressLane(play, stage, chart, lane, entry.tick);
    else ReleaseLane(play, stage, chart, lane, entry.tick);
  }
}
