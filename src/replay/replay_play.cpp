// The replays of the game's plays: reading a single chart's replay before its
// play, writing it after, and the course replay buffer that collects one
// record per stage.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/files.h"
#include "play/play_course.h"
#include "records/records.h"
#include "replay/replay.h"

int replaySlot = 0;
std::vector<InputEvent> recordedInputs;
std::vector<PlaybackEntry> playbackList;
size_t playbackPosition = 0;
ReplayBuffer courseReplayBuffer;

namespace {
bool courseBufferExists = false;

// The play loop's hooks point at the recorder and the feeder from the start;
// the loop calls them only in record mode and in the play-back modes.
const bool hooksInstalled = [] {
  inputRecorder = RecordReplayInput;
  recordingDiscard = FreeRecordedInput;
  playbackFeeder = FeedPlayback;
  playbackLaneFeeder = FeedReplayLanes;
  return true;
}();

std::string ChartFile(const Chart &chart) { return chart.header.filePath.data(); }

// The replay file's bytes; 0 when there is none or it cannot be read.
bool ReadReplay(std::string_view source, int slot, std::string &bytes) {
  const std::string path = ReplayPath(source, slot);
  return !path.empty() && ReadReplayFile(path, bytes);
}

// Reads the single replay of `chart` in `slot` up to its parsed record.
bool ReadSingleRecord(int slot, const Chart &chart, ChartRecord &record) {
  std::string bytes;
  ReplayBuffer buffer;
  return ReadReplay(ChartFile(chart), slot, bytes) && LoadSingleReplayFile(bytes, buffer) &&
         ParseChartRecord(buffer, record);
}

int CourseChartCount() { return std::min(static_cast<int>(currentCourse.charts.size()), kMaxCourseCharts); }

void ShowCourseMismatch(const char *text) {
  if (backBuffer) FillSurface(backBuffer, 0);
  DrawText(5, 5, text, 7);
  WaitAnyKey(ShowPressAnyKey);
}
}  // namespace

// --- Single charts -----------------------------------------------------------

bool OpenChartReplay(std::string_view chartPath, int slot) {
  const std::string path = ReplayPath(chartPath, slot);
  if (path.empty()) return false;
  // Opened as every reader opens it: a FIFO in its place is no replay.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ReadSingleReplayHeader(int slot, Chart *chart, OptionBlock &block, PlayModifiers &modifiers) {
  block.replayVersionMark = 0;
  if (!chart) return false;
  ChartRecord record;
  return ReadSingleRecord(slot, *chart, record) && ReplayHeaderPass(record, block, modifiers);
}

bool ReadSingleReplay(int slot, Chart *chart) {
  DestroyReplay();
  if (!chart) return false;
  ChartRecord record;
  if (!ReadSingleRecord(slot, *chart, record)) return false;
  if (!ReplayFullPass(record, *chart, ChartFileFingerprint(ChartFile(*chart)), options, playbackList)) {
    DestroyReplay();
    return false;
  }
  options.speed1 = options.currentSpeed1P;
  options.speed2 = options.currentSpeed2P;
  playbackPosition = 0;
  playbackJudgeOffsetMs = record.judgeOffsetMs;
  return true;
}

void WriteSingleReplay(int slot, Chart *chart, const PlayStats &stats, int32_t judgeOffsetMs) {
  if (!chart) return;
  // A path that filled its field may have been cut: its replay would go to
  // another chart's name.
  if (ChartFile(*chart).size() + 1 >= chart->header.filePath.size()) {
    ReportWriteFailure(ChartFile(*chart), "path too long for its replay");
    return;
  }
  const std::string path = ReplayPath(ChartFile(*chart), slot);
  if (path.empty()) return;
  std::string file;
  if (!BuildSingleReplayFile(file, *chart, ChartFileFingerprint(ChartFile(*chart)), options, playModifiers,
                             recordedInputs, stats, judgeOffsetMs))
    return;
  WriteFileAtomic(path, file);  // a failed write keeps the old replay; the shell shows the failure
}

void DestroyReplay() {
  playbackList.clear();
  playbackPosition = 0;
  playbackJudgeOffsetMs = 0;
}

void FreeRecordedInput() {
  recordedInputs.clear();
  recordedInputs.shrink_to_fit();
}

// --- Courses -------------------------------------------------------------------

uint64_t CourseAlbumId(const std::vector<SongHeader> &charts) {
  std::vector<uint32_t> ids;
  ids.reserve(charts.size());
  for (const SongHeader &c : charts) ids.push_back(ChartFileFingerprint(c.filePath.data()));
  return CourseContentId(ids.data(), ids.size());
}

void CreateCourseReplayBuffer() {
  courseReplayBuffer.Clear();
  courseBufferExists = true;
}

void DestroyCourseReplayBuffer() {
  courseReplayBuffer.Clear();
  courseBufferExists = false;
}

bool CourseReplayBufferExists() { return courseBufferExists; }

void AppendCourseReplayHeader() {
  const uint64_t id = currentCourse.replayAlbumId;
  const uint32_t count = static_cast<uint32_t>(CourseChartCount());
  uint8_t head[12];
  for (int i = 0; i < 8; ++i) head[i] = static_cast<uint8_t>(id >> (8 * i));
  for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<uint8_t>(count >> (8 * i));
  courseReplayBuffer.Append(head, sizeof head);
}

bool LoadCourseReplay(std::string_view coursePath, int slot) {
  std::string bytes;
  if (!ReadReplay(coursePath, slot, bytes) || !LoadCourseReplayFile(bytes, courseReplayBuffer)) return false;
  uint8_t head[12];
  if (!courseReplayBuffer.Read(head, sizeof head)) return false;
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(head[i]) << (8 * i);
  const uint32_t count = head[8] | head[9] << 8 | head[10] << 16 | static_cast<uint32_t>(head[11]) << 24;
  const uint32_t courseCount = static_cast<uint32_t>(CourseChartCount());
  if (count != courseCount) {
    char text[96];
    std::snprintf(text, sizeof text, "BMS count is not same.\nCOURSE : %d\nREPLAY : %d", static_cast<int>(courseCount),
                  static_cast<int>(count));
    ShowCourseMismatch(text);
    return false;
  }
  if (id != currentCourse.replayAlbumId) {
    ShowCourseMismatch("BMS ALBUM ID is not same as REPLAY ALBUM ID");
    return false;
  }
  return true;
}

size_t CourseReplayTell() { return courseReplayBuffer.Tell(); }

void CourseReplaySeek(size_t position) { courseReplayBuffer.Seek(position); }

bool PeekStageOptions() {
  options.replayVersionMark = 0;
  const size_t at = courseReplayBuffer.Tell();
  ChartRecord record;
  const bool parsed = ParseChartRecord(courseReplayBuffer, record);
  courseReplayBuffer.Seek(at);
  return parsed && ReplayHeaderPass(record, options, playModifiers);
}

bool ReadStageEvents(Chart *chart) {
  DestroyReplay();
  ChartRecord record;
  if (!chart || !ParseChartRecord(courseReplayBuffer, record)) return false;
  if (!ReplayFullPass(record, *chart, ChartFileFingerprint(ChartFile(*chart)), options, playbackList)) {
    DestroyReplay();
    return false;
  }
  options.speed1 = options.currentSpeed1P;
  options.speed2 = options.currentSpeed2P;
  playbackPosition = 0;
  playbackJudgeOffsetMs = record.judgeOffsetMs;
  return true;
}

void AppendStageEvents(Chart *chart, int32_t judgeOffsetMs) {
  if (!chart || !courseBufferExists) return;
  AppendChartRecord(courseReplayBuffer, *chart, ChartFileFingerprint(ChartFile(*chart)), options, playModifiers,
                    recordedInputs, judgeOffsetMs);
}

void WriteCourseReplay(std::string_view coursePath, int slot, const PlayStats &stats) {
  const std::string path = ReplayPath(coursePath, slot);
  if (path.empty() || !courseBufferExists) return;
  const bool unranked = stats[kStatSaveAllowed] == 0 || unrankedCounter != 0;
  std::string file;
  if (!BuildCourseReplayFile(file, courseReplayBuffer, stats, unranked)) return;
  WriteFileAtomic(path, file);
}
