// The application state machine: the boot state's direct play, library scan
// and one-second minimum (on the manual clock), a direct play ending the
// program after its results, and the endless and course flows with their
// bookkeeping (log, gauge threshold, options restored).
#include "app/state_machine.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "chart/chart.h"
#include "course/course.h"
#include "course/endless_select.h"
#include "library/jukebox_select.h"
#include "input/input.h"
#include "library/library.h"
#include "platform/files.h"
#include "platform/headless/input_headless.h"
#include "platform/headless/present_headless.h"
#include "platform/random.h"

TEST_F(AppTest, TitleComesNoEarlierThanOneSecondAfterStart) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {}));
  HeadlessSetClock(startTime + 20);  // start-up itself took 20 ms
  RunFrame();
  EXPECT_EQ(appState, 1);
  EXPECT_TRUE(stateEntered);
  uint32_t waited = HeadlessClockNow() - startTime;
  EXPECT_GT(waited, 1000u);
  EXPECT_LE(waited, 1010u);
  EXPECT_GE(groupCount, 2);
}

TEST_F(AppTest, SlowScanDoesNotWaitAgain) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {}));
  HeadlessSetClock(startTime + 5000);
  uint64_t reads = HeadlessClockReads();
  RunFrame();
  EXPECT_EQ(appState, 1);
  EXPECT_LT(HeadlessClockReads() - reads, 20u);
}

TEST_F(AppTest, NoChartEndsWithBmsNotFound) {
  ASSERT_TRUE(StartUp(Program(), {}));
  RunFrame();
  EXPECT_FALSE(running);
  ASSERT_FALSE(HeadlessMessageBoxes().empty());
  EXPECT_EQ(HeadlessMessageBoxes().back().text, "BMS/BME not found.");
  EXPECT_EQ(HeadlessMessageBoxes().back().caption, "kvo ver1.633");
  EXPECT_TRUE(Exists("kvo.ini"));  // a fatal message keeps the options
  EXPECT_EQ(MainLoop(), 0);
}

TEST_F(AppTest, DirectPlaySkipsScanAndWaitAndEndsAfterItsResults) {
  // No jukebox at all: the scan would fail, so reaching the play shows it was skipped.
  Write("play/chart.bme", "#PLAYER 1\n#TITLE direct\n#BPM 150\n#00111:01\n");
  std::string chart = (folder / "play/chart.bme").string();
  ASSERT_TRUE(StartUp(Program(), {chart}));
  HeadlessSetClock(startTime);
  RunFrame();
  EXPECT_EQ(appState, 2);
  EXPECT_TRUE(directPlay);
  EXPECT_EQ(chartPath, chart);
  EXPECT_LT(HeadlessClockNow() - startTime, 100u);
  // Escape every 300 ms: it ends the play, then leaves the results unranked.
  // The main loop never waits, so each presented frame takes 16 ms.
  const uint32_t now = HeadlessClockNow();
  for (uint32_t t = 1000; t < 60000; t += 300) {
    HeadlessScheduleKey(now + t, 1, true);
    HeadlessScheduleKey(now + t + 100, 1, false);
  }
  HeadlessSetPresentHook([](const Surface &) { HeadlessAdvanceClock(16); });
  const int exitCode = MainLoop();
  HeadlessSetPresentHook(nullptr);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(appState, 20);
  // Leaving the results saved the record: one play, no ranking line.
  std::string record;
  ASSERT_TRUE(ReadWholeFile((folder / "play/chart.KVE").string(), record));
  EXPECT_NE(record.find("PLAYCOUNT=1"), std::string::npos) << record;
  EXPECT_EQ(record.find("[SCORE]"), std::string::npos) << record;
  EXPECT_TRUE(HeadlessMessageBoxes().empty());
  EXPECT_TRUE(Exists("kvo.ini"));  // leaving through state 20 writes the settings
  EXPECT_EQ(currentChart, nullptr);
}

TEST_F(AppTest, MissingChartArgumentStartsNormally) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {(folder / "missing.bme").string()}));
  RunFrame();
  EXPECT_FALSE(directPlay);
  EXPECT_EQ(appState, 1);
  EXPECT_TRUE(chartPath.empty());
}

TEST_F(AppTest, ExitWritesSettingsAndEndsTheProgram) {
  AddSong();
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 20;
  RunFrame();
  EXPECT_TRUE(Exists("kvo.ini"));
  EXPECT_EQ(MainLoop(), 0);
  EXPECT_FALSE(MainWindowExists());
  EXPECT_FALSE(mixerOpened);
}

TEST_F(AppTest, BootTakesTheKeyStyleFromGameStyle) {
  AddSong();
  Write("kvo.ini", "[KVO]\nGAMESTYLE=1\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  options.keyStyle = 0;
  RunFrame();
  EXPECT_EQ(options.keyStyle, 1);
}

TEST_F(AppTest, MiniGameEndGoesBackToSongSelect) {
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 21;
  options.playMode = 3;
  chartPath = "x";
  RunFrame();
  EXPECT_EQ(appState, 2);
  EXPECT_TRUE(stateEntered);
  EXPECT_EQ(options.playMode, 0);
  EXPECT_TRUE(chartPath.empty());
}

class FlowTest : public AppTest {
 protected:
  SongHeader Header(const std::string &name, const std::string &text) {
    Write("songs/" + name + "/chart.bme", text);
    SongHeader h{};
    ScanHeader((folder / ("songs/" + name + "/chart.bme")).string(), h, nullptr);
    return h;
  }
};

TEST_F(FlowTest, EndlessRunWritesItsLogAndReturnsToCourseSelect) {
  ASSERT_TRUE(StartUp(Program(), {}));
  endlessList = {Header("a", "#PLAYER 1\n#GENRE Gen\n#TITLE Tit\n#ARTIST Art\n#PLAYLEVEL 7\n#00111:0101\n")};
  endlessPosition = 0;
  endlessPass = 1;
  appState = 7;
  RunFrame();
  EXPECT_EQ(appState, 8);
  EXPECT_EQ(endlessCount, 1);
  EXPECT_EQ(endlessPosition, kEndlessEndMark);  // one chart: the pass is over
  ASSERT_NE(endlessLog, nullptr);
  // The first line shows the starting gauge.
  std::string line = "  1/Lv. 7  [Gen] Art : Tit ... 100%\n";
  EXPECT_EQ(Read("Endless_log.txt"), "\n> ENDLESS MODE PLAY LOG\n" + line);
  EXPECT_EQ(playStats[kStatPenalty], 130);
  EXPECT_EQ(playStats[kStatNotes], currentChart->notes1P);

  // The chart is over with the gauge at 45 %: the next one is taken.
  playStats[kStatGauge] = 4500;
  appState = 7;
  RunFrame();
  EXPECT_EQ(endlessPass, 2);
  EXPECT_EQ(endlessCount, 2);
  EXPECT_EQ(playStats[kStatPenalty], 260);
  std::string second = "  2/Lv. 7  [Gen] Art : Tit ... 45%\n";
  EXPECT_EQ(Read("Endless_log.txt"), "\n> ENDLESS MODE PLAY LOG\n" + line + second);

  // The gauge emptied: the run's results, then course select.
  playStats[kStatNotes] = 9;
  playStats[14] = 5;
  appState = 10;
  RunFrame();
  EXPECT_EQ(appState, 9);
  EXPECT_TRUE(stateEntered) << "the results start with their music and wipe";
  appActive = true;  // input is read only while active
  HeadlessKeyDown(1);  // Escape leaves the results
  RunFrame();
  HeadlessKeyUp(1);
  EXPECT_EQ(appState, 11);
  EXPECT_TRUE(stateEntered);
  EXPECT_EQ(endlessLog, nullptr);
  EXPECT_EQ(Read("Endless_log.txt"), "\n> ENDLESS MODE PLAY LOG\n" + line + second +
                                         "\nTotal Notes : 9\nYELL :      5\nYeLL :      0\nSO.. :      0\n"
                                         "FAIL :      0\nFaiL :      0\nMISS :      0\n\n");
  EXPECT_EQ(currentChart, nullptr);
}

TEST_F(FlowTest, EndlessPenaltyGrowsBy130PerSong) {
  ASSERT_TRUE(StartUp(Program(), {}));
  // Notes far into the chart: the first frames of each play judge nothing.
  endlessList = {Header("a", "#PLAYER 1\n#TITLE A\n#00911:01\n"), Header("b", "#PLAYER 1\n#TITLE B\n#00911:01\n")};
  endlessPosition = 0;
  endlessPass = 1;
  for (int song = 1; song <= 3; ++song) {
    appState = kStateEndlessNext;
    RunFrame();  // the next chart and the play's first call
    ASSERT_EQ(appState, kStateEndlessPlay) << song;
    RunFrame();  // the play's second call, then its first tick
    ASSERT_EQ(runningPlay.phase, 2) << song;
    EXPECT_EQ(playStats[kStatPenalty], 130 * song) << song;
    EXPECT_EQ(playStats[kStatPenalty + 1], 0) << song;
  }
  EXPECT_EQ(endlessCount, 3);
  EXPECT_EQ(endlessPass, 2);  // two charts: the third song starts the second pass
}

// Stage after stage through EndlessNext: the title of each stage's chart
// and the pass it was played in.
TEST_F(FlowTest, EndlessStagesTakeTheListPassAfterPass) {
  ASSERT_TRUE(StartUp(Program(), {}));
  SeedGameRandom(12345);
  auto play = [&](int stages) {
    std::vector<std::pair<std::string, int>> out;
    endlessPosition = 0;
    endlessPass = 1;
    endlessCount = 0;
    for (int stage = 1; stage <= stages; ++stage) {
      appState = kStateEndlessNext;
      RunFrame();
      EXPECT_EQ(appState, kStateEndlessPlay) << stage;
      EXPECT_EQ(endlessCount, stage);
      out.emplace_back(currentChart ? currentChart->header.title.data() : "", endlessPass);
    }
    return out;
  };
  // One chart: again and again, one pass per stage.
  endlessList = {Header("solo", "#PLAYER 1\n#TITLE Solo\n#00911:01\n")};
  const auto solo = play(4);
  for (int stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(solo[stage].first, "Solo");
    EXPECT_EQ(solo[stage].second, stage + 1);
  }
  // Three charts: stages 1 to 3 are pass 1 and play each once; stage 4
  // starts pass 2 after a new shuffle. Over many runs, any chart may open
  // pass 2, the last of pass 1 too.
  const std::vector<SongHeader> three = {Header("a", "#PLAYER 1\n#TITLE A\n#00911:01\n"),
                                         Header("b", "#PLAYER 1\n#TITLE B\n#00911:01\n"),
                                         Header("c", "#PLAYER 1\n#TITLE C\n#00911:01\n")};
  std::set<std::string> openers;
  bool lastCameFirst = false;
  for (int run = 0; run < 24; ++run) {
    endlessList = three;
    ShuffleEndlessList();
    const auto stages = play(6);
    std::set<std::string> pass1, pass2;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(stages[i].second, 1) << run;
      pass1.insert(stages[i].first);
      EXPECT_EQ(stages[i + 3].second, 2) << run;
      pass2.insert(stages[i + 3].first);
    }
    EXPECT_EQ(pass1, (std::set<std::string>{"A", "B", "C"})) << run;
    EXPECT_EQ(pass2, pass1) << run;
    openers.insert(stages[3].first);
    lastCameFirst |= stages[3].first == stages[2].first;
  }
  EXPECT_EQ(openers.size(), 3u);
  EXPECT_TRUE(lastCameFirst);
  FreeCurrentChart();
}

TEST_F(FlowTest, EndlessEntryRunsTheSelectionAndStartsTheRun) {
  AddSong("songs", "one");
  AddSong("songs", "two");
  ASSERT_TRUE(StartUp(Program(), {}));
  RunFrame();  // the boot state finds the jukebox
  ASSERT_EQ(groupCount, 2);
  appActive = true;
  appState = kStateCourseSelect;
  courseSelect.endlessRequested = true;
  RunFrame();  // the jukebox screen opens
  EXPECT_EQ(endlessSelect.screenState, kJukeboxRunning);
  const int select = actionBindings[CursorSelect].codes[0];
  HeadlessKeyDown(select);
  RunFrame();
  HeadlessKeyUp(select);
  for (int i = 0; i < 20 && appState == kStateCourseSelect; ++i) RunFrame();
  EXPECT_EQ(appState, kStateEndlessNext);
  EXPECT_EQ(endlessList.size(), 2u);
  EXPECT_EQ(endlessCount, 0);
  // Back from the run, the selection shows again; cancel returns to the list.
  appState = kStateCourseSelect;
  RunFrame();
  EXPECT_EQ(endlessSelect.screenState, kJukeboxRunning);
  HeadlessKeyDown(1);  // Escape
  RunFrame();
  HeadlessKeyUp(1);
  EXPECT_FALSE(courseSelect.endlessRequested);
  EXPECT_EQ(appState, kStateCourseSelect);
  EXPECT_TRUE(endlessList.empty());
}

TEST_F(FlowTest, CourseStagesHalveTheThresholdAndRestoreTheOptions) {
  ASSERT_TRUE(StartUp(Program(), {}));
  currentCourse.fileName = "test.rcr";
  currentCourse.charts = {Header("a", "#PLAYER 1\n#00111:01\n"), Header("b", "#PLAYER 3\n#00111:01\n"),
                          Header("c", "#PLAYER 2\n#00111:01\n")};
  options.playMode = 4;
  options.name = {'T', 'E', 'S', 'T', 0};
  appState = 12;
  RunFrame();
  ASSERT_EQ(appState, 13);
  EXPECT_EQ(courseStage, 1);
  EXPECT_EQ(options.playMode, 3);  // set for the last chart parsed (PLAYER 2)
  ASSERT_NE(courseCharts[0], nullptr);
  ASSERT_NE(courseCharts[2], nullptr);
  EXPECT_EQ(courseCharts[3], nullptr);

  playStats[kStatClearThreshold] = 3001;
  appState = 14;
  RunFrame();
  EXPECT_EQ(courseStage, 2);
  EXPECT_EQ(playStats[kStatClearThreshold], 1500);
  EXPECT_EQ(appState, 13);
  EXPECT_EQ(options.playMode, 3);  // PLAYER 3 plays in double play
  appState = 14;
  RunFrame();
  EXPECT_EQ(playStats[kStatClearThreshold], 750);
  appState = 14;
  RunFrame();
  EXPECT_EQ(courseStage, 4);
  EXPECT_EQ(appState, 15);
  EXPECT_TRUE(stateEntered);
  RunFrame();
  EXPECT_EQ(appState, 16);
  EXPECT_TRUE(stateEntered) << "the results start with their music and wipe";
  appActive = true;  // input is read only while active
  HeadlessKeyDown(1);  // Escape leaves the results
  RunFrame();
  HeadlessKeyUp(1);
  EXPECT_EQ(appState, 11);
  EXPECT_EQ(options.playMode, 4);  // restored
  EXPECT_EQ(courseCharts[0], nullptr);
}

TEST_F(FlowTest, CourseWithAChartThatDoesNotParseGoesBack) {
  ASSERT_TRUE(StartUp(Program(), {}));
  SongHeader missing{};
  std::snprintf(missing.filePath.data(), missing.filePath.size(), "%s", (folder / "gone.bme").c_str());
  currentCourse.fileName = "x.rcr";
  currentCourse.charts = {Header("a", "#PLAYER 1\n#00111:01\n"), missing};
  appState = 12;
  RunFrame();
  EXPECT_EQ(appState, 11);
  EXPECT_TRUE(stateEntered);
  EXPECT_EQ(courseCharts[0], nullptr);
}

TEST_F(FlowTest, SinglePlayFromSongSelectReturnsToIt) {
  ASSERT_TRUE(StartUp(Program(), {}));
  SongHeader h = Header("a", "#PLAYER 1\n#00111:01\n");
  chartPath = h.filePath.data();
  options.playMode = 0;
  appState = 2;
  RunFrame();
  EXPECT_EQ(appState, 4);
  EXPECT_EQ(options.playMode, 1);  // from the chart's PLAYER
  ASSERT_NE(currentChart, nullptr);
  // The play loop ends the chart.
  appState = 5;
  RunFrame();
  EXPECT_EQ(appState, 6);
  EXPECT_TRUE(stateEntered) << "the results start with their music and wipe";
  appActive = true;  // input is read only while active
  HeadlessKeyDown(1);  // Escape leaves the results
  RunFrame();
  HeadlessKeyUp(1);
  EXPECT_EQ(appState, 2);
  EXPECT_TRUE(stateEntered);
  EXPECT_TRUE(chartPath.empty());
  EXPECT_EQ(currentChart, nullptr);
  EXPECT_EQ(MainWindowTitle(), "kvo ver1.633");
}

TEST_F(FlowTest, ChartThatDoesNotParseLeavesSongSelectShowing) {
  ASSERT_TRUE(StartUp(Program(), {}));
  chartPath = (folder / "none.bme").string();
  appState = 2;
  RunFrame();
  EXPECT_EQ(appState, 2);
  EXPECT_TRUE(chartPath.empty());
}
