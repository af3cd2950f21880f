// Scroll time and lane cover.
#include "play/scroll_time.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "play/play.h"
#include "settings/settings.h"

ScrollTimeState scrollTime;

namespace {

constexpr int32_t kMaxScroll = 100000000;
// A distance in ticks beyond any field: at the least speed (1 pixel per
// 1000 ticks) still a million pixels, and times the greatest speed within 64 bits.
constexpr int64_t kFarTicks = 1000000000;

int32_t VisibleHeight() { return kFieldHeight - LaneCoverTopPixels() - LaneCoverBottomPixels(); }

// The covers' total never leaves less than a tenth of the lanes open.
void LimitCovers() {
  laneCoverTop = std::clamp(laneCoverTop, 0, kLaneCoverMax);
  laneCoverBottom = std::clamp(laneCoverBottom, 0, kLaneCoverMax - laneCoverTop);
}


// The mode's own placement of `position`: ticks, or in the constant mode
// the chart time as ticks at the reference tempo.
double BaseCoordinate(int64_t position) {
  const ScrollTimeState &st = scrollTime;
  if (!st.constant) return static_cast<double>(position);
  return TempoMapMs(st.tempoMap, position) * static_cast<double>(st.referenceBpm) * 1024.0 / 240000.0;
}

// The scroll and speed changes of the sorted events; factors outside the
// bounds the parser keeps are cut again, so a hand-made chart cannot reach
// past them either.
void BuildScrollPoints(const Chart &chart) {
  ScrollTimeState &st = scrollTime;
  auto factorOf = [](const std::array<float, kKeySoundIds> &table, int32_t id) {
    if (id < 0 || id >= kKeySoundIds || !std::isfinite(table[static_cast<size_t>(id)])) return std::nanf("");
    return std::clamp(table[static_cast<size_t>(id)], -kMaxScrollFactor, kMaxScrollFactor);
  };
  for (const ChartEvent &e : chart.events) {
    if (e.kind == kKindScroll) {
      const float f = factorOf(chart.scrollValue, e.value);
      if (!std::isnan(f)) st.scrolls.push_back({e.position, f, 0.0});
    } else if (e.kind == kKindSpeed) {
      const float f = factorOf(chart.speedValue, e.value);
      if (!std::isnan(f)) st.speeds.push_back({e.position, f, 0.0});
    }
  }
  st.moves = !st.scrolls.empty() || !st.speeds.empty();
  if (!st.moves) return;
  auto byPosition = [](const auto &a, const auto &b) { return a.position < b.position; };
  std::stable_sort(st.scrolls.begin(), st.scrolls.end(), byPosition);
  std::stable_sort(st.speeds.begin(), st.speeds.end(), byPosition);
  if (st.tempoMap.spans.empty()) st.tempoMap = BuildTempoMap(chart);
  double drawn = 0.0, base = 0.0;
  float factor = 1.0f;
  for (size_t i = 0; i < st.scrolls.size(); ++i) {
    ScrollPoint &p = st.scrolls[i];
    const double b = BaseCoordinate(p.position);
    drawn = i == 0 ? b : drawn + static_cast<double>(factor) * (b - base);
    base = b;
    factor = p.factor;
    p.drawn = drawn;
  }
  for (SpeedPoint &p : st.speeds) p.ms = TempoMapMs(st.tempoMap, p.position);
}

}  // namespace

void StartScrollTime(const Chart &chart) {
  ScrollTimeState &st = scrollTime;
  st = ScrollTimeState{};
  LimitCovers();
  st.keysOn = scrollMode != kScrollLadder || laneCoverTop > 0 || laneCoverBottom > 0;
  if (scrollMode != kScrollLadder) {
    st.tempoMap = BuildTempoMap(chart);
    switch (scrollMode) {
      case kScrollMainTempo: st.referenceBpm = MainTempo(st.tempoMap); break;
      case kScrollHighestTempo: st.referenceBpm = HighestTempo(st.tempoMap); break;
      default: st.referenceBpm = StartTempo(st.tempoMap); break;
    }
    st.constant = scrollMode == kScrollConstant;
  }
  BuildScrollPoints(chart);
}

double DrawnCoordinate(int64_t position) {
  const std::vector<ScrollPoint> &v = scrollTime.scrolls;
  const double base = BaseCoordinate(position);
  // The last change at or before `position`; none: as placed.
  auto it = std::upper_bound(v.begin(), v.end(), position,
                             [](int64_t p, const ScrollPoint &s) { return p < s.position; });
  if (it == v.begin()) return base;
  const ScrollPoint &s = *(it - 1);
  return s.drawn + static_cast<double>(s.factor) * (base - BaseCoordinate(s.position));
}

double SpeedFactorAt(int64_t at) {
  const std::vector<SpeedPoint> &v = scrollTime.speeds;
  auto it = std::upper_bound(v.begin(), v.end(), at, [](int64_t p, const SpeedPoint &s) { return p < s.position; });
  if (it == v.begin()) return 1.0;
  const SpeedPoint &from = *(it - 1);
  if (it == v.end()) return from.factor;
  const SpeedPoint &to = *it;
  const double span = to.ms - from.ms;
  if (!(span > 0.0)) return from.factor;
  const double t = std::clamp((TempoMapMs(scrollTime.tempoMap, at) - from.ms) / span, 0.0, 1.0);
  return static_cast<double>(from.factor) + (static_cast<double>(to.factor) - from.factor) * t;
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

int64_t DrawnTicksAhead(const PlayState &play, int64_t position) {
  // The field is drawn at the clock less the display offset.
  const int64_t at = FieldPosition(play);
  const int64_t ahead = position - at;
  if (scrollTime.moves) {
    const ScrollTimeState &st = scrollTime;
    if (at != st.fieldAt) {
      st.fieldAt = at;
      st.fieldDrawn = DrawnCoordinate(at);
      st.fieldSpeed = SpeedFactorAt(at);
    }
    const double ticks = st.fieldSpeed * (DrawnCoordinate(position) - st.fieldDrawn);
    // Far beyond the field either way; no number at all is not drawn.
    if (!std::isfinite(ticks)) return kFarTicks;
    return static_cast<int64_t>(std::clamp(ticks, static_cast<double>(-kFarTicks), static_cast<double>(kFarTicks)));
  }
  if (!scrollTime.constant) return ahead;
  const TempoMap &map = scrollTime.tempoMap;
  const double ms = TempoMapMs(map, position) - TempoMapMs(map, at);
  const double ticks = ms * static_cast<double>(scrollTime.referenceBpm) * 1024.0 / 240000.0;
  return static_cast<int64_t>(std::clamp(ticks, -4.0e12, 4.0e12));
}

int32_t VisibleTimeMs(const PlayState &play, int32_t scroll) {
  const PlayState &s = play;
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
