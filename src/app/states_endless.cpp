// The endless states: the next chart, its play, and the run's results with
// the totals of the endless log.
#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "course/course.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "platform/files.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/settings.h"

void EndlessNextAction() {
  playStats[kStatSaveAllowed] = 0;
  if (endlessList.empty()) {
    // Nothing to play: back to where the run was started from.
    EnterState(kStateCourseSelect);
    return;
  }
  if (endlessCount == 0) {
    StopMusicSounds();
    OpenEndlessLog(programFolder + "Endless_log.txt");
  }
  ++endlessCount;
  if (endlessPosition == 0) SetupEndless();
  if (endlessPosition == kEndlessEndMark) {
    endlessPosition = 0;
    ++endlessPass;
  }
  const SongHeader entry = endlessList[endlessPosition];
  options.playMode = entry.player;
  if (options.gameStyle == 2) options.keyStyle = static_cast<int8_t>(entry.sevenKey);
  if (entry.stageFile[0] != '\0') {
    ChartFileScope confined(entry.folder.data(), materialsFolder);  // the chart's own files only
    ShowStageImage(std::string(entry.folder.data()) + entry.stageFile.data(), 0);
  }
  FreeCurrentChart();
  ClearPlayWorkingBlock(runningPlay);
  currentChart = LoadPlayChart(entry.filePath.data());
  if (currentChart) {
    const SongHeader &h = currentChart->header;
    WriteEndlessLogLine(endlessCount, h.playLevel, h.genre.data(), h.artist.data(), h.title.data(),
                        playStats[kStatGauge]);
    playStats[kStatNotes] += currentChart->notes1P;
    playStats[kStatPenalty] += 130;
    MoveToState(kStateEndlessPlay);
    ClearPlayPhaseFlag(runningPlay);
    RunPlayFrame(0, currentChart);
  }
  // A chart that does not parse is skipped: the next one is tried next frame.
  ++endlessPosition;
  if (endlessPosition == static_cast<int>(endlessList.size())) {
    endlessPosition = kEndlessEndMark;
    ShuffleEndlessList();
  }
}

void EndlessPlayAction() { RunPlayFrame(0, currentChart); }

void EndlessEndAction() {
  backgroundId = 5;
  ResultsStart(playStats);
  CloseVideo();
  EnterState(kStateEndlessResult);
}

void EndlessResultAction() {
  if (endlessLog) WriteEndlessLogTotals(playStats);
  const ResultsResult result = ResultsTick(playStats);
  ResultsDraw(playStats);
  if (result != ResultsResult::kLeave) return;
  DestroyReplay();
  EnterState(kStateCourseSelect);
  RestoreWindowTitle();
  FreeCurrentChart();
  EndPlaySounds();
  // The next run starts a fresh log.
  endlessCount = 0;
}
