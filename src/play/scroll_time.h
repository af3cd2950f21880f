// Scroll time and lane cover in a play: the note speed chosen from the time a
// note is visible, notes placed by time in the constant mode, and the covers
// over the lanes. The tick (play start, the note-speed and cover keys) writes
// this state; the draw only reads it. Off unless the settings turn it on.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "chart/chart.h"
#include "chart/tempo_map.h"

struct PlayState;

// Pixels between the top of the lanes and the judgement line with no line
// offset: the height the covers and the visible time are measured against.
constexpr int32_t kFieldHeight = 420;

// The chart's scroll changes (SC) as a drawn coordinate: from `position` on,
// objects lie `factor` times as far apart as the mode's own placement puts
// them, and `drawn` is the coordinate at `position`.
struct ScrollPoint {
  int32_t position;
  float factor;
  double drawn;
};
// The chart's speed changes (SP): at `position` the whole field falls
// `factor` times as fast, moving evenly in chart time to the next point's
// factor; `ms` is the chart time at `position`.
struct SpeedPoint {
  int32_t position;
  float factor;
  double ms;
};

struct ScrollTimeState {
  TempoMap tempoMap;       // of the running chart (with the scroll time or speed changes)
  float referenceBpm = 0;  // the mode's tempo; 0 while the ladder sets the speed
  bool constant = false;   // notes placed by time (SCROLLMODE 4)
  bool keysOn = false;     // SP KEY with the note-speed keys moves the covers
  std::vector<ScrollPoint> scrolls;  // position order
  std::vector<SpeedPoint> speeds;    // position order
  bool moves = false;                // the chart changes its scroll or speed
  // The field's own coordinate and speed factor, worked out once for all the
  // objects a frame draws at field position `fieldAt`.
  mutable int64_t fieldAt = INT64_MIN;
  mutable double fieldDrawn = 0.0, fieldSpeed = 1.0;
};
extern ScrollTimeState scrollTime;

// At a play's start (tick side, once per chart): the tempo map and the
// reference tempo of the chart for the current settings.
void StartScrollTime(const Chart &chart);
// The scroll-time option sets the note speed.
bool ScrollTimeOn();
// Pixels per 1000 ticks that make a note at the reference tempo cross the
// uncovered lanes in SCROLLTIME ms at the play's tempo setting (tenths).
int32_t ScrollTimeTarget(int32_t tempo);
// A note-speed key: faster (up) shortens the visible time by one step.
void StepScrollTime(bool up);
// A cover key: the top cover's edge (or the lift's, `lift`) moves up or down
// by one step.
void StepLaneCover(bool lift, bool up);

// Draw side. Covers in pixels, from the top of the lanes and from the line up.
int32_t LaneCoverTopPixels();
int32_t LaneCoverBottomPixels();
// Ticks ahead of the field position (the clock less the display offset)
// that an object at `position` is drawn
// at: its own distance, or in the constant mode the distance at the
// reference tempo of the time until it reaches the line.
int64_t DrawnTicksAhead(const PlayState &play, int64_t position);
// The speed changes' factor at field position `at`: 1 before the first, the
// last one's after it, and between two the mix of both by chart time.
double SpeedFactorAt(int64_t at);
// The drawn coordinate of `position`: the mode's placement (ticks, or the
// time at the reference tempo in the constant mode) stretched by the scroll
// changes before it.
double DrawnCoordinate(int64_t position);
// The time in ms a note now takes over the uncovered lanes at `scroll`
// pixels per 1000 ticks, at the current tempo and tempo setting (0 when it
// does not move). For the speed the scroll time made, the time it was made
// for (at the reference tempo; scaled by the tempo elsewhere).
int32_t VisibleTimeMs(const PlayState &play, int32_t scroll);
// The panel shows the visible time (any of the options is on).
bool VisibleTimeShown();
