// Replays: recording and play-back of a play's inputs, kept in replay files
// beside the charts and courses. Until the replay code exists,
// replay_pending.cpp holds placeholders that find no replay and keep none.
#pragma once
#include <cstddef>
#include <string_view>

#include "play/play.h"
#include "settings/option_block.h"

// Replay slot chosen on the select screens (0-9).
extern int replaySlot;

// --- Single charts -----------------------------------------------------------
// Whether the replay of the chart at `chartPath` in `slot` exists (checked
// before a replay play starts).
bool OpenChartReplay(std::string_view chartPath, int slot);
// Applies the replay's recorded options and modifiers to the live settings;
// 1 on success.
bool ReadSingleReplayHeader(int slot, Chart *chart, OptionBlock &block, PlayModifiers &modifiers);
// Loads the replay's events into the play-back list; 1 on success.
bool ReadSingleReplay(int slot, Chart *chart);
// Writes the replay of the play just ended (record mode).
void WriteSingleReplay(int slot, Chart *chart, const PlayStats &stats);
// Empties the play-back list.
void DestroyReplay();
// Frees the inputs recorded during a play.
void FreeRecordedInput();

// --- Courses -------------------------------------------------------------------
// The course replay buffer (one at a time).
void CreateCourseReplayBuffer();
void DestroyCourseReplayBuffer();
bool CourseReplayBufferExists();
// Record mode: the course's album id and chart count at the buffer's start.
void AppendCourseReplayHeader();
// Play-back: loads `coursePath`'s replay in `slot` into the buffer; 1 on success.
bool LoadCourseReplay(std::string_view coursePath, int slot);
size_t CourseReplayTell();
void CourseReplaySeek(size_t position);
// Play-back: reads the next stage's options into the live settings without
// moving the buffer position; 1 on success.
bool PeekStageOptions();
// Play-back: loads the next stage's events (moving past the stage); 1 on success.
bool ReadStageEvents(Chart *chart);
// Record mode: appends one stage's record with the recorded inputs.
void AppendStageEvents(Chart *chart);
// Record mode: writes the course replay of `coursePath` in `slot`.
void WriteCourseReplay(std::string_view coursePath, int slot, const PlayStats &stats);
