// The steps of a play's tick, shared by the play loop's files. Each runs on
// the running play's state; PlayTick calls them in the game's order.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "play/play.h"

struct Chart;

// A candidate's distance while no note of its lane is near (ticks).
constexpr int32_t kNoCandidate = 8192;

// The lane is played by the game, not pressed.
inline bool LaneAuto(int lane) { return playStats[kStatLaneAuto + lane] != 0; }
// Judgement window n (0-3, W1 to W4) of the running play in milliseconds.
inline int32_t JudgementWindowMs(int n) { return playStats[kStatWindow + n]; }

// --- Set-up (play_setup.cpp) ------------------------------------------------
// The first call: the chart's files load and the running state is reset.
void LoadPlayChart(PlayState &play, int stage, Chart &chart);
// The second call: after the loading screen, lanes, gauge, layout, offsets
// and the clock are set for the first tick.
void BeginPlayAfterLoading(PlayState &play, int stage, Chart &chart);

// --- Clock (play_clock.cpp) -------------------------------------------------
// Re-bases the clock at `now` (before every change of bpm or tempo).
void Rebase(PlayState &play, uint32_t now);
// Re-bases at the chart position `at` the clock has already passed; returns
// the moment the clock reached it.
uint32_t RebaseAt(PlayState &play, uint32_t now, int32_t at);
void SetBpm(PlayState &play, float bpm, int32_t at);
// Milliseconds since the start of the month of a local time.
int64_t WallMs(const LocalTime &t);
// Frames per second, and every half second the check against the wall clock.
void CountFrame(PlayState &play);
// The judge and display offsets in ticks at the current tempo.
void UpdateOffsets(PlayState &play);
// The scroll eases towards its target; an empty gauge adds penalty.
void EaseScroll(PlayState &play, uint32_t now);
// Held while paused, run down by a stop, else read afresh.
void AdvanceClock(PlayState &play, const Chart &chart, uint32_t now);

// --- Events (play_events.cpp) -----------------------------------------------
void BuildEventIndex(PlayState &play, const Chart &chart);
// The clock's position at `now`, never more than two ticks past the next
// tempo change or stop.
uint32_t ClampedClockPosition(PlayState &play, const Chart &chart, uint32_t now);
// Fires the passed events, misses the notes let pass, finds each lane's
// nearest note.
void WalkEvents(PlayState &play, int stage, Chart &chart);
// Autoplayed heads, the candidates among long notes, passed tails and misses.
void JudgePassingLongNotes(PlayState &play, int stage, Chart &chart);
void EnterMeasure(PlayState &play, const Chart &chart);

// --- Controls (play_controls.cpp) ---------------------------------------------
// SPEED1 or SPEED2 as scroll pixels per 1000 ticks, or the scroll time's.
int32_t ScrollTargetOf(PlayState &play, int side);
// A little-endian int32 among the play modifier bytes.
void SetModifierInt(int byte, int32_t value);
void TogglePause(PlayState &play);
void SpKeyCombinations();
void NoteSpeedKeys(PlayState &play, int stage);
void CancelKey(PlayState &play, int stage, const Chart &chart);
void AutoplayKeys(PlayState &play);
// `pressed`: the accelerating tempo's own press, 1 up, -1 down, 0 none.
void TempoKeys(PlayState &play, int pressed);
void LiveKeys(PlayState &play, int stage, Chart &chart);
void FeedPresses(PlayState &play, int stage, Chart &chart, int replayMode);
// Hidden modifiers.
void RandomSpeedChanges(PlayState &play);
int ComboTempoPress(PlayState &play);
void SweepJudgeLine(PlayState &play);
void SlideLanes(PlayState &play);

// --- Ends (play_end_checks.cpp) -----------------------------------------------
// A play runs and has not raised its end.
bool InPlayState(const PlayState &play);
bool GaugeCleared(const PlayState &play, int32_t threshold);
void Survival(PlayState &play, int stage);
void EndChecks(PlayState &play, const Chart &chart);

// --- Presses (play_presses.cpp) -----------------------------------------------
// A play that has just ended records the presses still held.
void RecordHeldPresses(PlayState &play);

// --- Endless runs (play_endless.cpp) ------------------------------------------
void TickEndlessList(PlayState &play);
void DrawEndlessList(const PlayState &play);
