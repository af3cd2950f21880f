// Scroll time and lane cover.
#include "play/scroll_time.h"

#include <algorithm>
#include <cmath>

#include "play/play.h"
#include "settings/settings.h"

ScrollTimeState scrollTime;

namespace {

constexpr int32_t kMaxScroll = 100000000;

int32_t VisibleHeight() { return kFieldHeight - LaneCoverTopPixels() - LaneCoverBottomPixels(); }

// The covers' total never leaves less than a tenth of the lanes open.
void LimitCovers() {
  laneCoverTop = std::clamp(laneCoverTop, 0, kLaneCoverMax);
  laneCoverBottom = std::clamp(laneCoverBottom, 0, kLaneCoverMax - laneCoverTop);
}

}  // namespace

void StartScrollTime(const Chart &chart) {
  ScrollTimeState &st = scrollTime;
  st = ScrollTimeState{};
  LimitCovers();
  st.keysOn = scrollMode != kScrollLadder || laneCoverTop > 0 || laneCoverBottom > 0;
  if (scrollMode == kScrollLadder) return;
  st.tempoMap = BuildTempoMap(chart);
  switch (scrollMode) {
    case kScrollMainTempo: st.referenceBpm = MainTempo(st.tempoMap); break;
    case kScrollHighestTempo: st.referenceBpm = HighestTempo(st.tempoMap); break;
    default: st.referenceBpm = StartTempo(st.tempoMap); break;
  }
  st.constant = scrollMode == kScrollConstant;
}

bool ScrollTimeOn() { return scrollTime.referenceBpm > 0.0f; }

int32_t ScrollTimeTarget(int32_t tempo) {
  // A note crosses H pixels in T ms of real time, T * tempo / 10 of chart
  // time, which at the reference tempo is T * tempo / 10 * bpm * 1024 / 240000
  // ticks.
  const double chartMs = static_cast<double>(scrollTimeMs) * std::max(tempo, 1) / 10.0;
  const double ticks = chartMs * static_cast<double>(scrollTime.referenceBpm) * 1024.0 / 240000.0;
  if (!(ticks > 0.0)) return 1;
  const double scroll = static_cast<double>(VisibleHeight()) * 1000.0 / ticks;
  return static_cast<int32_t>(std::clamp(std::lround(scroll), 1L, static_cast<long>(kMaxScroll)));
}

void StepScrollTime(bool up) {
  scrollTimeMs = std::clamp(scrollTimeMs + (up ? -kScrollTimeStepMs : kScrollTimeStepMs), kScrollTimeMinMs,
                            kScrollTimeMaxMs);
}

void StepLaneCover(bool lift, bool up) {
  // The top cover's edge going up opens the lanes; the lift's closes them.
  const int32_t step = (up == lift) ? kLaneCoverStep : -kLaneCoverStep;
  int32_t &cover = lift ? laneCoverBottom : laneCoverTop;
  const int32_t other = lift ? laneCoverTop : laneCoverBottom;
  cover = std::clamp(cover + step, 0, kLaneCoverMax - other);
}

int32_t LaneCoverTopPixels() { return std::clamp(laneCoverTop, 0, kLaneCoverMax) * kFieldHeight / 1000; }

int32_t LaneCoverBottomPixels() {
  return std::clamp(laneCoverBottom, 0, kLaneCoverMax - std::clamp(laneCoverTop, 0, kLaneCoverMax)) * kFieldHeight /
         1000;
}

int64_t DrawnTicksAhead(int64_t position) {
  // The field is drawn at the clock less the display offset.
  const int64_t at = FieldPosition(playLoop);
  const int64_t ahead = position - at;
  if (!scrollTime.constant) return ahead;
  const TempoMap &map = scrollTime.tempoMap;
  const double ms = TempoMapMs(map, position) - TempoMapMs(map, at);
  const double ticks = ms * static_cast<double>(scrollTime.referenceBpm) * 1024.0 / 240000.0;
  return static_cast<int64_t>(std::clamp(ticks, -4.0e12, 4.0e12));
}

int32_t VisibleTimeMs(int32_t scroll) {
  const PlayLoopState &s = playLoop;
  double ms;
  if (ScrollTimeOn() && scroll == ScrollTimeTarget(s.tempo)) {
    // The speed was made for SCROLLTIME at the reference tempo; the whole
    // pixels of the speed are left out of the figure.
    ms = scrollTimeMs;
    if (!scrollTime.constant && s.bpm > 0.0f) ms *= static_cast<double>(scrollTime.referenceBpm) / s.bpm;
  } else {
    const double bpm = scrollTime.constant ? scrollTime.referenceBpm : s.bpm;
    if (scroll <= 0 || !(bpm > 0.0) || s.tempo <= 0) return 0;
    const double ticks = static_cast<double>(VisibleHeight()) * 1000.0 / scroll;
    ms = ticks * 240000.0 / (bpm * 1024.0) * 10.0 / s.tempo;
  }
  return static_cast<int32_t>(std::clamp(std::lround(ms), 0L, 999999L));
}

bool VisibleTimeShown() { return ScrollTimeOn() || scrollTime.keysOn; }
