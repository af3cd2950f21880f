// The play's draw: it only reads what the tick left and paints it.
#include <array>
#include <cstdio>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "play/play.h"
#include "play/play_steps.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"

namespace {

// Unjudged notes and those judged SO or FAIL keep falling; shown while 0 to
// 424 pixels (before bending) above the line.
void DrawNotes(const PlayState &play, const Chart &chart) {
  const PlayState &s = play;
  const int64_t pos = FieldPosition(s);
  const int phase = static_cast<int>((s.playPosition % 256) / 8);
  const int32_t line = JudgeLineY();
  const int64_t lastMeasure = static_cast<int64_t>(s.measureIndex) + 16;
  std::array<int32_t, 16> scroll;
  for (int lane = 0; lane < 16; ++lane) scroll[lane] = s.scroll[SideOfLane(lane)];
  const ChartEvent *events = chart.events.data();
  // The constant scroll time places notes by time, scroll and speed changes
  // move them: both through the drawn distance.
  const bool byTime = scrollTime.constant || scrollTime.moves;
  for (size_t i = s.eventWindowStart, n = chart.events.size(); i < n; ++i) {
    const ChartEvent &e = events[i];
    if (e.measure > lastMeasure) break;
    if (e.kind < 0 || e.kind >= 16) continue;
    // A mine is drawn until it is passed; notes while not judged (or SO, FAIL).
    if (e.mine ? e.hidden : e.judgement != 0 && e.judgement != kSo && e.judgement != kFail) continue;
    const int64_t ahead = byTime ? DrawnTicksAhead(play, e.position) : e.position - pos;
    // Shown while trunc(x) / 1000 is within 0..424.
    const float x = static_cast<float>(ahead * scroll[e.kind]) * e.speed;
    if (x > -1000.0f && x < 425000.0f) {
      const int32_t y = line - FallDistance(ahead, scroll[e.kind], e.speed, false);
      if (e.mine) ScreenMine(y, e.kind, play.layout);
      else DrawNote(y, e.kind, phase, play.layout);
    }
  }
}

void DrawWallClock() {
  if (options.clock == 0 || !backBuffer) return;
  DarkenRect(578, 452, 640, 464, 96);
  const LocalTime t = GetLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%2d:%.2d:%.2d", t.hour, t.minute, t.second);
  DrawText(586, 455, text, 3);
}

}  // namespace

void PlayDraw(const PlayState &play, int stage, const Chart &chart) {
  const PlayState &s = play;
  if (s.phase != 2) return;
  if (s.poorShown) DrawBga(chart, s.bgaPoor, 0);
  else DrawBga(chart, s.bgaBase, s.bgaLayer);
  DrawPanel(play);
  DrawLanes(play.layout);
  DrawKeys(play.layout);
  DrawBeams(playStats, play.layout, s.twoGroups, s.keyCount);
  DrawMeasureLines(play, chart, stage);
  DrawNotes(play, chart);
  ScreenLaneCovers(play.layout);
  DrawFlaresAndJudgements(playStats, play.layout, s.candidates);
  DrawCombo(play.layout, 0, playStats[kStatCombo], playStats[kStatMaxCombo]);
  if (options.playMode % 2 == 0) DrawCombo(play.layout, 1, playStats[kStatCombo + 1], playStats[kStatMaxCombo + 1]);
  DrawGauges(s.playPosition, playStats);
  DrawScore(play, playStats);
  if (s.paused) DrawText(250, 200, "= TEA TIME!! =", 7);
  DrawEndlessList(play);
  DrawWallClock();
}
