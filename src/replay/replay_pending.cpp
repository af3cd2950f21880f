// Placeholders of the replay code: no replay is ever found or written yet,
// so a play-back goes back to its select screen and recording keeps nothing.
#include "replay/replay.h"

int replaySlot = 0;

namespace {
bool courseBuffer = false;
}  // namespace

bool OpenChartReplay(std::string_view, int) { return false; }
bool ReadSingleReplayHeader(int, Chart *, OptionBlock &, PlayModifiers &) { return false; }
bool ReadSingleReplay(int, Chart *) { return false; }
void WriteSingleReplay(int, Chart *, const PlayStats &) {}
void DestroyReplay() {}
void FreeRecordedInput() {}
void CreateCourseReplayBuffer() { courseBuffer = true; }
void DestroyCourseReplayBuffer() { courseBuffer = false; }
bool CourseReplayBufferExists() { return courseBuffer; }
void AppendCourseReplayHeader() {}
bool LoadCourseReplay(std::string_view, int) { return false; }
size_t CourseReplayTell() { return 0; }
void CourseReplaySeek(size_t) {}
bool PeekStageOptions() { return false; }
bool ReadStageEvents(Chart *) { return false; }
void AppendStageEvents(Chart *) {}
void WriteCourseReplay(std::string_view, int, const PlayStats &) {}
