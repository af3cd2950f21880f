// Frame timing for players diagnosing stutter and for checks: with `kvo
// --stats` (or KVO_STATS=1) every frame's time is kept by the screen state it
// began in, and the frames per second and frame-time percentiles of each
// state are printed on standard error at exit, one JSON line a state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Takes "--stats" out of the arguments and reads KVO_STATS ("1" turns the
// statistics on); true when they are on.
bool TakeFrameStatsSwitch(std::vector<std::string> &arguments, const char *environmentValue);

void SetFrameStatsEnabled(bool on);
bool FrameStatsEnabled();

// Called at the start of every frame with the state it runs: the time since
// the previous frame's start counts as that frame's, under its state.
void FrameStatsTick(int8_t state);
// One frame of `microseconds` under `state` (the tick's own record).
void FrameStatsRecord(int8_t state, uint32_t microseconds);
void ResetFrameStats();

// One line a state that had frames, in state order:
// {"state":"play","id":4,"frames":N,"seconds":S,"fps":F,"p50_ms":A,"p99_ms":B,"worst_ms":C}
std::string FrameStatsReport();
