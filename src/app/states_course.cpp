// The course states: course select, loading every chart of the course, the
// stages one after another, and the course's results.
#include <algorithm>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "course/course.h"
#include "course/endless_select.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "input/input.h"
#include "library/jukebox_select.h"
#include "library/library.h"
#include "platform/files.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/settings.h"

namespace {
// Set only once every chart has loaded, and back to 0 when the results are left. courseStage runs
// from 1 up to this count, and one past it after the last stage.
int courseChartCount = 0;  // charts of the course being played

std::string CoursePath() { return courseFolder + currentCourse.fileName; }

void ShowOldReplayMessage() {
  DrawText(5, 5, "This replay file is not created with kvo1.63 or higher.", 7);
  WaitAnyKey(ShowPressAnyKey);
}
}  // namespace

// The endless selection runs in place of the course list while "*ENDL" is
// chosen; after an endless play it shows again.
namespace {
void EndlessSelectAction() {
  // The start call is made only when the screen stands at cancelled and no list is being built;
  // otherwise the frame just ticks the selection that is already there.
  if (endlessSelect.screenState == kJukeboxCancelled && !endlessSelect.building) EndlessSelectStart(currentGroup);
  const EndlessSelectResult result = EndlessSelectTick();
  EndlessSelectDraw();
  switch (result) {
    case EndlessSelectResult::kRunning:
      break;
    case EndlessSelectResult::kCancelled:
      // Dropping the request is enough to bring the course list back on the next frame, since the
      // state itself has not changed.
      courseSelect.endlessRequested = false;
      endlessList.clear();
      break;
    case EndlessSelectResult::kStart:
      // A count of 0 makes EndlessNextAction stop the screen music and open a new log before the
      // first chart.
      endlessCount = 0;
      MoveToState(kStateEndlessNext);
      break;
  }
}
}  // namespace

void CourseSelectAction() {
  backgroundId = 8;
  if (courseSelect.endlessRequested) {
    EndlessSelectAction();
    return;
  }
  const CourseSelectResult result = CourseSelectTick();
  switch (result) {
    case CourseSelectResult::kStay:
      if (running) CourseSelectDraw();
      break;
    case CourseSelectResult::kTitle:
      EnterState(kStateTitle);
      break;
    case CourseSelectResult::kStartCourse:
      MoveToState(kStateCourseStart);
      break;
  }
}

// Loads the whole course in one call. A failure inside the loop only clears `good`, so the
// remaining charts are still tried before everything is freed and the course abandoned.
void CourseStartAction() {
  // CourseResultAction puts these back, undoing the play mode, key style and replay settings that
  // the stages change.
  savedOptions = options;
  savedModifiers = playModifiers;
  bool good = true;
  int mode = ReplayMode();
  size_t remembered = 0;
  if (mode == 1) {
    CreateCourseReplayBuffer();
    AppendCourseReplayHeader();
  } else if (mode == 2) {
    CreateCourseReplayBuffer();
    if (!LoadCourseReplay(CoursePath(), replaySlot)) {
      DestroyCourseReplayBuffer();
      good = false;
      MoveToState(kStateCourseSelect);
    } else {
      // The position just after the replay's header. The loading loop reads on through every
      // stage, so stage 1 has to be read again from here.
      remembered = CourseReplayTell();
    }
  }
  StopSound(SELECT_BGM);
  if (!good) return;

  const std::vector<SongHeader> &list = currentCourse.charts;
  int count = std::min(static_cast<int>(list.size()), kMaxCourseCharts);
  if (count > 0 && list[0].stageFile[0] != '\0') {
    ChartFileScope confined(list[0].folder.data(), materialsFolder);  // the chart's own files only
    ShowStageImage(std::string(list[0].folder.data()) + list[0].stageFile.data(), 0);
  }
  FreeCourseCharts();
  if (count == 0) good = false;
  for (int i = 0; i < count; ++i) {
    const SongHeader &h = list[i];
    // LoadPlayChart works from the current options, so play mode and key style must be set before
    // each load.
    options.playMode = (h.player == 2 || h.player == 4) ? 3 : 1;
    if (options.gameStyle == 2) options.keyStyle = static_cast<int8_t>(h.sevenKey);
    ClearPlayWorkingBlock(runningPlay);
    if (mode == 2) {
      if (!PeekStageOptions()) good = false;
      if (i == 0 && options.replayVersionMark == 0) ShowOldReplayMessage();
    }
    Chart *chart = LoadPlayChart(h.filePath.data());
    if (!chart) {
      good = false;
      continue;
    }
    courseCharts[i] = chart;
    if (mode == 2) {
      // Recording makes the same change from 0 to 5 before AppendStageEvents, so both directions
      // work with the same level.
      if (chart->header.playLevel == 0) chart->header.playLevel = 5;
      if (!ReadStageEvents(chart)) good = false;
      // This pass only checks that every stage can be read; the events are dropped here and read
      // again when their stage is due.
      DestroyReplay();
    }
  }
  if (!good) {
    FreeCourseCharts();
    savedStats.fill(0);
    EnterState(kStateCourseSelect);
    if (mode == 2) {
      DestroyCourseReplayBuffer();
      // The stages' replay settings never outlive the course that failed to start.
      options = savedOptions;
      playModifiers = savedModifiers;
    }
    return;
  }
  courseChartCount = count;
  // courseCharts ends with a null entry: at most 511 of its 512 are used.
  SetupCourse(currentCourse.fileName.empty(), courseCharts.data());
  ClearPlayPhaseFlag(runningPlay);
  courseStage = 1;
  if (mode == 2) {
    // CourseResultAction copies this flag into savedStats just before SaveCourseRecord.
    playStats[kStatSaveAllowed] = 0;
    ++unrankedCounter;
    CourseReplaySeek(remembered);
    PeekStageOptions();
    ReadStageEvents(courseCharts[0]);
  } else if (options.gameStyle == 2) {
    // The loading loop left the key style of the last chart, so the first chart's is set again.
    options.keyStyle = static_cast<int8_t>(list[0].sevenKey);
  }
  MoveToState(kStateCoursePlay);
}

void CoursePlayAction() { RunPlayFrame(courseStage, courseCharts[courseStage - 1]); }

// Until the increment, courseStage - 1 indexes the finished chart and courseStage the coming one.
// With 3 charts, finishing stage 3 gives no next chart, courseStage becomes 4, and 4 - 1 == 3
// leads to the course's end.
void CourseNextAction() {
  int mode = ReplayMode();
  Chart *finished = courseCharts[courseStage - 1];
  bool next = courseStage < courseChartCount;
  if (mode == 1) {
    if (finished->header.playLevel == 0) finished->header.playLevel = 5;
    AppendStageEvents(finished, runningPlay.judgeOffsetMs);
    // Freed after the append, so the next stage's recording holds only its own inputs.
    FreeRecordedInput();
  } else if (mode == 2) {
    DestroyReplay();
    if (next) {
      PeekStageOptions();
      ReadStageEvents(courseCharts[courseStage]);
    }
  } else if (mode == 3) {
    DestroyReplay();
  }
  // Play-back is left out because PeekStageOptions has already dealt with the coming stage's
  // options.
  if (next && mode != 2 && options.gameStyle == 2)
    options.keyStyle = static_cast<int8_t>(courseCharts[courseStage]->header.sevenKey);
  ClearPlayWorkingBlock(runningPlay);
  ++courseStage;
  ClearPlayPhaseFlag(runningPlay);
  if (courseStage - 1 == courseChartCount) {
    EnterState(kStateCourseEnd);
    return;
  }
  // Each later stage clears at half the threshold of the one before.
  playStats[kStatClearThreshold] /= 2;
  Chart *stage = courseCharts[courseStage - 1];
  options.playMode = stage->header.player == 1 ? 1 : 3;
  // The stage's first call runs before the play state is entered, so it
  // raises no end.
  PlayFrame(runningPlay, PlayKind::kNone, courseStage, stage);
  MoveToState(kStateCoursePlay);
}

void CourseEndAction() {
  CloseVideo();
  RestoreWindowTitle();
  int mode = ReplayMode();
  if (mode == 1) {
    // Stages not reached are recorded too, without inputs.
    if (courseStage - 1 <= courseChartCount) {
      // With 4 charts and courseStage still 2, this appends indices 1 to 3: stage 2 with the
      // inputs recorded so far, then stages 3 and 4 with none, as the inputs are freed after the
      // first append. After a full clear courseStage is 5 and nothing is left to append.
      for (int i = courseStage - 1; i < courseChartCount; ++i) {
        if (courseCharts[i]->header.playLevel == 0) courseCharts[i]->header.playLevel = 5;
        AppendStageEvents(courseCharts[i], runningPlay.judgeOffsetMs);
        FreeRecordedInput();
      }
      WriteCourseReplay(CoursePath(), replaySlot, playStats);
    }
    DestroyReplay();
  } else if (mode == 2) {
    DestroyReplay();
  }
  // Only modes 1 and 2 create the buffer, so it may not exist here.
  if (CourseReplayBufferExists()) DestroyCourseReplayBuffer();
  backgroundId = ResultBackground(6, 7);
  ResultsStart(playStats);
  RecountCourseStats(courseCharts.data(), courseChartCount, options.playMode);
  EnterState(kStateCourseResult);
}

void CourseResultAction() {
  const ResultsResult result = ResultsTick(playStats);
  ResultsDraw(playStats);
  if (result != ResultsResult::kLeave) return;
  // The recounted savedStats is what gets saved, but permission to save is taken from playStats.
  // Both this copy and the save must come before savedStats is cleared.
  savedStats[kStatSaveAllowed] = playStats[kStatSaveAllowed];
  SaveCourseRecord(currentCourse.charts, courseChartCount, currentCourse.fileName, savedStats);
  savedStats.fill(0);
  options = savedOptions;
  playModifiers = savedModifiers;
  EnterState(kStateCourseSelect);
  FreeCourseCharts();
  courseChartCount = 0;
  EndPlaySounds();
}
