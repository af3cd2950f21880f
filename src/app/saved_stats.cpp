// The recount of the final judgements into savedStats, the statistics the
// score records receive.
#include "app/state_machine.h"

namespace {
// Side 1 holds lanes 8 and up, except in double play where all is side 0.
int SideOf(int lane, int playMode) { return lane >= 8 && playMode != 3 ? 1 : 0; }

void CountNotes(const Chart &chart, int playMode) {
  for (const ChartEvent &e : chart.events) {
    if (e.kind < 0 || e.kind >= kLanes || !e.isNote) continue;
    if (e.judgement >= 1 && e.judgement <= 6)
      ++savedStats[StatCountSlot(e.judgement, SideOf(e.kind, playMode))];
  }
}

void CountLongNotes(const Chart &chart, int playMode) {
  for (const LongNote &n : chart.longNotes) {
    int k = n.judgement & 0xFF;  // the end state
    if (k >= 1 && k <= 6) ++savedStats[StatCountSlot(k, SideOf(n.lane, playMode))];
  }
}

void StartRecount() {
  savedStats = playStats;
  for (int i = StatCountSlot(1, 0); i <= StatCountSlot(6, 1); ++i) savedStats[i] = 0;
}
}  // namespace

void RecountSingleStats(const Chart &chart, int playMode) {
  StartRecount();
  CountNotes(chart, playMode);
  // FaiL of both sides as the play counted them, then the long notes on top.
  savedStats[StatCountSlot(5, 0)] = playStats[StatCountSlot(5, 0)];
  savedStats[StatCountSlot(5, 1)] = playStats[StatCountSlot(5, 1)];
  CountLongNotes(chart, playMode);
}

void RecountCourseStats(Chart *const *charts, int count, int playMode) {
  StartRecount();
  for (int i = 0; i < count; ++i) {
    if (!charts[i]) continue;
    CountNotes(*charts[i], playMode);
    CountLongNotes(*charts[i], playMode);
  }
}
