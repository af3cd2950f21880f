// Values and actions of the application state machine, shared by the files
// of the shell.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "chart/chart.h"
#include "play/play.h"
#include "play/play_course.h"
#include "settings/option_block.h"

enum AppStateId : int8_t {
  kStateBoot = 0,
  kStateTitle = 1,
  kStateSongSelect = 2,
  kStatePlay = 4,
  kStatePlayEnd = 5,
  kStateResult = 6,
  kStateEndlessNext = 7,
  kStateEndlessPlay = 8,
  kStateEndlessResult = 9,
  kStateEndlessEnd = 10,
  kStateCourseSelect = 11,
  kStateCourseStart = 12,
  kStateCoursePlay = 13,
  kStateCourseNext = 14,
  kStateCourseEnd = 15,
  kStateCourseResult = 16,
  kStateConfig = 19,
  kStateExit = 20,
  kStateMiniGameEnd = 21,
  kStateCourseFail = 22,
  kStateCalibration = 23,  // the calibration screen, entered from the configuration
};

extern std::string chartPath;  // chart chosen for the next single play; "" while none
extern bool directPlay;        // started with a chart argument that parsed
extern OptionBlock savedOptions;
extern PlayModifiers savedModifiers;
extern PlayStats savedStats;
extern int8_t courseStage;                                   // counted from 1
extern int endlessCount;                                     // charts started in this endless run

// The replay mode of the play modifiers (kReplayNormal ... kReplayDemo).
int ReplayMode();

// State actions, one per state.
void BootAction();
void TitleAction();
void SongSelectAction();
void PlayAction();
void PlayEndAction();
void ResultAction();
void EndlessNextAction();
void EndlessPlayAction();
void EndlessEndAction();
void EndlessResultAction();
void CourseSelectAction();
void CourseStartAction();
void CoursePlayAction();
void CourseNextAction();
void CourseEndAction();
void CourseResultAction();
void ConfigAction();
void CalibrationAction();
void ExitAction();
void MiniGameEndAction();
// The state that follows the end of a play: the one place that turns a
// play-end request (play/play.h) and the kind of play into the next state.
// A single play always goes to its results; a course stage goes on to the
// next stage only when cleared; an endless run goes on to its next chart when
// the chart ran to its end and to its results otherwise. Replays end as the
// kind they play back.
int8_t StateAfterPlay(PlayEndReason reason, PlayKind kind);
// The play the shell runs: handed to each of its ticks and draws, read by
// the results and the replays once it has ended.
extern PlayState runningPlay;
// One frame of the running play (its tick, then its draw), then the state its
// end request leads to.
void RunPlayFrame(int stage, Chart *chart);

// Enters `state`: at the next frame its entry music starts and the wipe runs.
void EnterState(int8_t state);
// Moves on to `state` inside the same scene: no entry music, no wipe (a
// play that follows its loading, results that follow their set-up frame).
void MoveToState(int8_t state);

// Runs the action of `state`; states without one do nothing. A state's action
// is its screen's frame: the screen's tick (input, clock, decisions; it
// returns what happened, such as ConfigResult or a PlayEndRequest), then its
// draw, which only reads, then the state the result leads to. Only these
// actions change the state, through EnterState and MoveToState.
void RunStateAction(int8_t state);
// Called by RunFrame after the state's action: the line of a write that
// failed, over whatever screen is shown, for a few seconds
// (write_notice.cpp); WriteNoticeText is what it shows now.
void DrawWriteNotice();
const std::string &WriteNoticeText();
// The entry music of a state just entered.
void PlayEntryMusic(int8_t state);

// savedStats := playStats recounted from the chart's final judgements
// (single play: the FaiL counts are taken from playStats before the long
// notes are added).
void RecountSingleStats(const Chart &chart, int playMode);
// savedStats := playStats recounted over every chart of the course.
void RecountCourseStats(Chart *const *charts, int count, int playMode);
// The background of the results: clear or fail by the gauges.
int ResultBackground(int clearId, int failId);

// Loads a chart to play with the current options and the game generator,
// and applies the play mode the load chose; nullptr when it does not load.
Chart *LoadPlayChart(std::string_view path);
// Frees currentChart (if any).
void FreeCurrentChart();
// Frees every parsed course chart.
void FreeCourseCharts();
// The window title back to kWindowTitle.
void RestoreWindowTitle();

// The endless log: Endless_log.txt beside the program, written as it goes.
extern std::FILE *endlessLog;
// Creates (overwriting) the log at `path` and writes its heading; none when
// it cannot be created.
bool OpenEndlessLog(std::string_view path);
// One line per chart started: count, level, genre, artist, title, gauge.
void WriteEndlessLogLine(int count, int8_t level, std::string_view genre, std::string_view artist,
                         std::string_view title, int32_t gauge);
// The totals block from the first side's counts; closes the log.
void WriteEndlessLogTotals(const PlayStats &stats);
void CloseEndlessLog();
