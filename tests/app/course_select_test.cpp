// The course-select screen through the shell's frames, headless with the
// manual clock and scripted keys: the list with its special entries, a
// two-stage course played from it to its results and record, and an album
// made by name with charts chosen through song select, the replay slot
// chooser, the direct selection and the key repeat.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "app_fixture.h"
#include "chart/chart.h"
#include "course/course.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "platform/headless/input_headless.h"
#include "platform/headless/present_headless.h"
#include "play/play.h"
#include "replay/replay.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"
#include "tap_frames.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }

class CourseSelectTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ResetCourseSelect();
  }
  void TearDown() override {
    ResetCourseSelect();
    ResetSongSelect();
    FreeSongList();
    HeadlessReleaseAllKeys();
    AppTest::TearDown();
  }
  std::string Chart(const std::string &name, const std::string &title) {
    Write("songs/" + name + "/chart.bme", "#PLAYER 1\n#GENRE g\n#TITLE " + title +
                                              "\n#BPM 240\n#PLAYLEVEL 4\n#00311:01010101\n#00412:0101\n");
    return (folder / ("songs/" + name + "/chart.bme")).string();
  }
  void Start() {
    ASSERT_TRUE(StartUp(Program(), {}));
    appActive = true;
    appState = kStateCourseSelect;
    stateEntered = true;
  }
  // One frame `ms` later, the wall clock kept in step with the manual clock
  // (a play whose clocks disagree is not ranked).
  void Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
    const uint32_t now = HeadlessClockNow();
    LocalTime t{2026, 1, 1, 4, 12, 0, 0, 0};
    t.milliseconds = static_cast<int>(now % 1000);
    t.second = static_cast<int>(now / 1000 % 60);
    t.minute = static_cast<int>(now / 60000 % 60);
    t.hour = static_cast<int>(now / 3600000 % 24);
    HeadlessSetLocalTime(t);
    RunFrame();
  }
  void Tap(int action) {
    HeadlessKeyDown(Key(action));
    Frame();
    HeadlessKeyUp(Key(action));
    Frame();
  }
  void TapCode(int code) {
    HeadlessKeyDown(code);
    Frame();
    HeadlessKeyUp(code);
    Frame();
  }
  std::string Titles() const {
    std::string t;
    for (const auto &e : courseSelect.list) t += e.title + "|";
    return t;
  }
};

TEST_F(CourseSelectTest, EmptyFolderListsTheSpecialEntriesAndTheCursorWraps) {
  Start();
  Frame();  // set-up makes the folder
  EXPECT_TRUE(std::filesystem::is_directory(folder / "course"));
  Frame();
  EXPECT_EQ(Titles(), "Make a New Album|Select 5 Muzix by Direct|ENDLESS COURSE|");
  EXPECT_EQ(courseSelect.cursor, 0);
  Tap(CursorUp);
  EXPECT_EQ(courseSelect.cursor, 2);
  Tap(CursorDown);
  EXPECT_EQ(courseSelect.cursor, 0);
  // The replay mode goes round; "*ENDL" opens the endless selection, whose
  // cancel comes back to the list.
  for (int k = 1; k <= 4; ++k) {
    Tap(P1Autoplay);
    EXPECT_EQ(playModifiers.bytes[kReplayModeByte], k % 4);
  }
  Tap(CursorUp);
  Tap(CursorSelect);
  EXPECT_EQ(appState, kStateCourseSelect);
  EXPECT_TRUE(courseSelect.endlessRequested);
  Tap(CursorCancel);
  EXPECT_FALSE(courseSelect.endlessRequested);
  EXPECT_EQ(appState, kStateCourseSelect);
  EXPECT_EQ(courseSelect.substate, kCourseBrowse);
  // Cancel goes back to the title, and the next visit sets up again.
  Tap(CursorCancel);
  EXPECT_EQ(appState, kStateTitle);
  EXPECT_EQ(courseSelect.substate, kCourseSetUp);
}

// Frames shown while the course list loads: when, what the loading fields
// said, and the pixels.
struct ShownFrame {
  uint32_t ms;
  std::string title;
  int32_t chart, count;
  std::vector<uint32_t> pixels;
};
std::vector<ShownFrame> shownFrames;
void KeepShownFrame(const Surface &f) {
  ShownFrame k{HeadlessClockNow(), courseSelect.loadingTitle, courseSelect.loadingChart, courseSelect.loadingCount, {}};
  for (int32_t y = 0; y < f.Height(); ++y)
    for (int32_t x = 0; x < f.Width(); ++x) k.pixels.push_back(f.Pixel(x, y));
  shownFrames.push_back(std::move(k));
}

// A 5 ms tap of each key at 1,000 frames a second acts once on the course
// list, the new album's name and the album editor.
TEST_F(CourseSelectTest, FiveMillisecondTapsOfEachKeyActOnce) {
  Start();
  Frame();
  Frame();
  ASSERT_EQ(courseSelect.substate, kCourseBrowse);
  constexpr int kE = 18, kBackspace = 14;
  SongHeader chart{};
  std::snprintf(chart.filePath.data(), chart.filePath.size(), "%s", Chart("a", "Alpha").c_str());
  SongHeader done{};
  std::snprintf(done.filePath.data(), done.filePath.size(), "%s", kDoneEntry);
  struct Case {
    const char *name;
    int substate;  // where the tap lands
    int key;
    std::function<bool()> once;
  };
  const std::vector<Case> cases = {
      {"list up", kCourseBrowse, Key(CursorUp), [] { return courseSelect.cursor == 2; }},
      {"list down", kCourseBrowse, Key(CursorDown), [] { return courseSelect.cursor == 1; }},
      {"replay mode", kCourseBrowse, Key(P1Autoplay), [] { return playModifiers.bytes[kReplayModeByte] == 1; }},
      {"key style", kCourseBrowse, Key(SelectMode), [] { return options.keyStyle == 0; }},
      {"notes", kCourseBrowse, Key(SelectNotes), [] { return options.note == 1; }},
      {"view", kCourseBrowse, Key(SelectView), [] { return options.view == 1; }},
      {"new album", kCourseBrowse, Key(CursorSelect), [] { return courseSelect.substate == kCourseNewName; }},
      {"letter", kCourseNewName, kE, [] { return courseSelect.albumName == "ABE"; }},
      {"backspace", kCourseNewName, kBackspace, [] { return courseSelect.albumName == "A"; }},
      {"name kept", kCourseNewName, Key(CursorSelect), [] { return courseSelect.substate == kCourseEdit; }},
      {"name dropped", kCourseNewName, Key(CursorCancel), [] { return courseSelect.substate == kCourseBrowse; }},
      {"album down", kCourseEdit, Key(CursorDown), [] { return courseSelect.album.cursor == 1; }},
      {"album up", kCourseEdit, Key(CursorUp), [] { return courseSelect.album.cursor == 2; }},
      {"album remove", kCourseEdit, Key(CursorLeft), [] { return courseSelect.album.charts.size() == 2; }},
      {"album insert", kCourseEdit, Key(CursorRight),
       [] { return courseSelect.substate == kCourseChooseChart && courseSelect.album.charts.size() == 4; }},
      {"album dropped", kCourseEdit, Key(CursorCancel), [] { return courseSelect.substate == kCourseBrowse; }},
  };
  for (const Case &c : cases) {
    courseSelect.substate = c.substate;
    courseSelect.cursor = 0;
    courseSelect.albumName = "AB";
    courseSelect.album = CourseEntry{};
    courseSelect.album.title = "AB";
    courseSelect.album.charts = {chart, chart, done};
    options.keyStyle = 1;
    options.note = options.view = 0;
    playModifiers.bytes[kReplayModeByte] = 0;
    int toTitle = 0;
    TapAndRun(c.key, 0, 300, [&] {
      if (courseSelect.substate == kCourseChooseChart) return;  // song select's own frames
      toTitle += CourseSelectTick() == CourseSelectResult::kTitle;
    });
    EXPECT_TRUE(c.once()) << c.name;
    EXPECT_EQ(toTitle, 0) << c.name;
  }
  courseSelect.substate = kCourseBrowse;
  int toTitle = 0;
  TapAndRun(Key(CursorCancel), 0, 300, [&] {
    if (courseSelect.substate == kCourseBrowse) toTitle += CourseSelectTick() == CourseSelectResult::kTitle;
  });
  EXPECT_EQ(toTitle, 1);
}

TEST_F(CourseSelectTest, LoadingTheCoursesShowsItsProgressAtMostEvery50Ms) {
  std::string files;
  for (int k = 1; k <= 12; ++k) files += "FILE" + std::to_string(k) + "=" + Chart("s" + std::to_string(k), "T") + "\n";
  Write("course/BIG.RCR", "[DI-RUZAD]\nTITLE=Big one\n" + files);
  Start();
  Frame();  // set-up
  // Every clock read takes 20 ms: scans look slow.
  HeadlessSetClockReadStep(20);
  shownFrames.clear();
  HeadlessSetPresentHook(KeepShownFrame);
  Frame();  // loads the list, then draws the browse frame
  HeadlessSetPresentHook(nullptr);
  HeadlessSetClockReadStep(0);
  ASSERT_EQ(courseSelect.list.size(), 4u);
  ASSERT_EQ(courseSelect.list[0].charts.size(), 12u);
  // The first text before any scan, progress frames, the browse frame last.
  ASSERT_GE(shownFrames.size(), 4u);
  EXPECT_EQ(shownFrames.front().count, 0);
  const size_t progress = shownFrames.size() - 2;
  int32_t lastChart = 0;
  for (size_t i = 1; i <= progress; ++i) {
    const ShownFrame &f = shownFrames[i];
    EXPECT_EQ(f.title, "Big one");
    EXPECT_EQ(f.count, 12);
    EXPECT_GT(f.chart, lastChart);
    EXPECT_GT(f.ms - shownFrames[i - 1].ms, kCourseProgressMs) << i;
    lastChart = f.chart;
  }
  EXPECT_LT(progress, 12u) << "not every chart is drawn";
  // The loading fields are cleared once the list is there.
  EXPECT_EQ(courseSelect.loadingCount, 0);
  // A progress frame is the text alone on black.
  const ShownFrame &mid = shownFrames[progress];
  FillSurface(backBuffer, 0);
  const std::string text = "NOW ATTACHING COURSE DATA... Big one [" + std::to_string(mid.chart) + "/12]";
  DrawText(15, 450, text, 7);
  std::vector<uint32_t> want;
  for (int32_t y = 0; y < backBuffer->Height(); ++y)
    for (int32_t x = 0; x < backBuffer->Width(); ++x) want.push_back(backBuffer->Pixel(x, y));
  EXPECT_TRUE(mid.pixels == want) << text;
  EXPECT_NE(std::count(want.begin(), want.end(), 0u), static_cast<long>(want.size()));
  EXPECT_FALSE(SaveScreenshot("course_loading_progress").empty());
}

TEST_F(CourseSelectTest, CourseFolderThatCannotBeMadeGoesBackToTheTitle) {
  Start();
  Write("course", "a file where the folder should be");
  Frame();
  EXPECT_EQ(appState, kStateTitle);
}

// Notes of the Chart fixture: four on lane 1 in measure 3 and two on lane 2
// in measure 4 (1024 ticks a measure from tick 1024; 240 BPM, one second a
// measure).
struct FixtureNote {
  uint32_t tick;
  int action;
};
constexpr FixtureNote kFixtureNotes[] = {{4096, P1Btn1}, {4352, P1Btn1}, {4608, P1Btn1},
                                         {4864, P1Btn1}, {5120, P1Btn2}, {5632, P1Btn2}};

TEST_F(CourseSelectTest, TwoStageCoursePlaysToItsResultsAndRecord) {
  const std::string a = Chart("a", "First"), b = Chart("b", "Second");
  Write("course/TWO.RCR", "[DI-RUZAD]\nTITLE=Two stages\nFILE1=" + a + "\nFILE2=" + b + "\n");
  Start();
  options.name = {'T', 'E', 'S', 'T', 0};
  Frame();
  Frame();
  ASSERT_EQ(courseSelect.list.size(), 4u);
  EXPECT_EQ(courseSelect.list[0].title, "Two stages");
  EXPECT_EQ(courseSelect.list[0].level, 3);  // (1 + 3 + 3) / 2
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(courseSelect.introCounter, 20);
  EXPECT_FALSE(SaveScreenshot("course_select").empty());
  Tap(CursorSelect);
  // Each stage played by presses on the notes, in frames of 1 ms near a
  // note; the first note of stage 1 is let go by, so the gauge drops.
  int lastStage = 0;
  size_t next = 0;
  std::vector<int32_t> gaugeAtStart, gaugeAtEnd;
  bool sawResults = false;
  for (int i = 0; i < 60000 && appState != kStateCourseSelect; ++i) {
    if (appState == kStateCoursePlay && courseStage != lastStage) {
      lastStage = courseStage;
      gaugeAtStart.push_back(playStats[kStatGauge]);
      gaugeAtEnd.push_back(0);
      next = courseStage == 1 ? 1 : 0;
    }
    if (appState == kStateCoursePlay) {
      gaugeAtEnd.back() = playStats[kStatGauge];
      const size_t notes = sizeof kFixtureNotes / sizeof kFixtureNotes[0];
      if (next < notes && runningPlay.playPosition + 48 >= kFixtureNotes[next].tick) {
        if (runningPlay.playPosition < kFixtureNotes[next].tick) {
          Frame(1);
          continue;
        }
        const int key = Key(kFixtureNotes[next].action);
        HeadlessKeyDown(key);
        Frame(1);
        HeadlessKeyUp(key);
        ++next;
      }
    }
    if (appState == kStateCourseResult) {
      if (!sawResults) {
        for (int f = 0; f < 60; ++f) Frame();  // the counts slide in
        EXPECT_FALSE(SaveScreenshot("course_results").empty());
      }
      sawResults = true;
      Tap(CursorSelect);  // under the player's name, as the ranking asks
      continue;
    }
    ASSERT_NE(appState, kStateCourseFail);
    ASSERT_NE(appState, kStateTitle);
    Frame();
  }
  ASSERT_EQ(gaugeAtStart.size(), 2u);
  EXPECT_EQ(gaugeAtStart[0], 10000);
  EXPECT_LT(gaugeAtEnd[0], 10000) << "the missed note took some gauge";
  EXPECT_EQ(gaugeAtStart[1], gaugeAtEnd[0]) << "the gauge is carried into stage 2";
  EXPECT_TRUE(sawResults);
  ASSERT_EQ(appState, kStateCourseSelect);
  const std::string record = Read("course/TWO.RCR");
  EXPECT_NE(record.find("PLAYCOUNT=1"), std::string::npos) << record;
  // Starting wrote the course again with its album id; the charts stay.
  EXPECT_NE(record.find("ALBUMID="), std::string::npos) << record;
  EXPECT_NE(record.find("FILE2=" + b), std::string::npos) << record;
  // The course's ranking line: both stages' notes, the one miss, checked
  // against the course's content.
  std::string bytes;
  uint32_t ids[2];
  ASSERT_TRUE(ReadWholeFile(a, bytes));
  ids[0] = ChartContentId(bytes);
  ASSERT_TRUE(ReadWholeFile(b, bytes));
  ids[1] = ChartContentId(bytes);
  RankingEntry line;
  ASSERT_TRUE(ParseRankingLine(ReadProfileText("SCORE", "1", (folder / "course/TWO.RCR").string(), 512),
                               CourseContentId(ids, 2), line))
      << record;
  EXPECT_EQ(line.name, "TEST");
  EXPECT_EQ(line.notes, 12);
  EXPECT_EQ(line.counts[5], 1);
  EXPECT_EQ(line.counts[0] + line.counts[1] + line.counts[2] + line.counts[3] + line.counts[4], 11);
  EXPECT_GT(line.score, 0);
  EXPECT_EQ(ReadProfileText("SCORE", "2", (folder / "course/TWO.RCR").string(), 512), "");
  // The list is kept and the screen goes on.
  Frame();
  EXPECT_EQ(courseSelect.substate, kCourseBrowse);
  EXPECT_EQ(courseSelect.list.size(), 4u);
}

TEST_F(CourseSelectTest, ADemoCoursePlaysItselfAndIsNotRanked) {
  const std::string a = Chart("a", "First"), b = Chart("b", "Second");
  Write("course/TWO.RCR", "[DI-RUZAD]\nTITLE=Two stages\nFILE1=" + a + "\nFILE2=" + b + "\n");
  Start();
  Frame();
  Frame();
  for (int k = 0; k < 3; ++k) Tap(P1Autoplay);
  ASSERT_EQ(playModifiers.bytes[kReplayModeByte], kReplayDemo);
  Frame();
  EXPECT_FALSE(SaveScreenshot("course_select_demo").empty());
  Tap(CursorSelect);
  // No key is pressed: the demo hits every note of both stages.
  std::vector<int> stages;
  int32_t hits = -1, misses = -1;
  for (int i = 0; i < 20000 && appState != kStateCourseSelect; ++i) {
    if (appState == kStateCoursePlay && (stages.empty() || stages.back() != courseStage)) stages.push_back(courseStage);
    if (appState == kStateCourseResult) {
      hits = misses = 0;
      for (int j = kYell; j <= kFaiL; ++j) hits += playStats[StatCountSlot(j, 0)];
      misses = playStats[StatCountSlot(kMiss, 0)];
      TapCode(1);
      continue;
    }
    ASSERT_NE(appState, kStateCourseFail);
    ASSERT_NE(appState, kStateTitle);
    Frame();
  }
  EXPECT_EQ(stages, (std::vector<int>{1, 2}));
  EXPECT_EQ(hits, 12);
  EXPECT_EQ(misses, 0);
  ASSERT_EQ(appState, kStateCourseSelect);
  // A demo never enters the ranking; the course select keeps its demo mode.
  EXPECT_EQ(ReadProfileText("SCORE", "1", (folder / "course/TWO.RCR").string(), 512), "");
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], kReplayDemo);
}

TEST_F(CourseSelectTest, AlbumMadeByNameHoldsItsChartsInEditOrder) {
  Chart("a", "Alpha");
  Chart("b", "Bravo");
  Chart("c", "Charlie");
  Start();
  options.musicSort = 1;  // folders by title
  groupList = {(folder / "songs").string() + "/", std::string(kAllJukebox)};
  groupCount = 2;
  currentGroup = groupList[0];
  currentGroupIndex = 0;
  FreeSongList();
  ResetSongSelect();
  Frame();
  Frame();
  ASSERT_EQ(courseSelect.cursor, 0);  // "*MNEW"
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseNewName);
  Tap(CursorSelect);  // no name yet: nothing happens
  EXPECT_EQ(courseSelect.substate, kCourseNewName);
  // Q W E R T Y U I O: eight letters are kept, then backspace takes one.
  for (int code = 16; code <= 24; ++code) TapCode(code);
  EXPECT_EQ(courseSelect.albumName, "QWERTYUI");
  TapCode(14);
  EXPECT_EQ(courseSelect.albumName, "QWERTYU");
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseEdit);
  ASSERT_EQ(courseSelect.album.charts.size(), 1u);  // "*DONE"

  auto choose = [&](int downs) {
    ASSERT_EQ(courseSelect.substate, kCourseChooseChart);
    for (int i = 0; i < 4 && !listValid; ++i) Frame();
    ASSERT_TRUE(listValid);
    for (int i = 0; i < downs; ++i) Tap(CursorDown);
    Tap(CursorSelect);
    ASSERT_EQ(courseSelect.substate, kCourseEdit);
  };
  auto pathAt = [&](size_t i) { return std::string(courseSelect.album.charts[i].filePath.data()); };
  Tap(CursorRight);  // append on "*DONE"
  choose(0);         // the song list keeps its cursor between visits
  EXPECT_EQ(songSelect.cursor, 0);
  const std::string alpha = pathAt(0);
  EXPECT_EQ(std::string(courseSelect.album.charts[0].title.data()), "Alpha");
  EXPECT_EQ(courseSelect.album.cursor, 1);
  Tap(CursorSelect);  // on "*DONE": saves the album of one chart
  // Edited again from the list.
  ASSERT_EQ(courseSelect.substate, kCourseBrowse);
  Frame();
  ASSERT_EQ(courseSelect.list.size(), 4u);
  EXPECT_EQ(courseSelect.list[0].fileName, "QWERTYU.RCR");
  Tap(Jukebox);
  ASSERT_EQ(courseSelect.substate, kCourseEdit);
  ASSERT_EQ(courseSelect.album.charts.size(), 2u);
  Tap(CursorDown);   // onto "*DONE"
  Tap(CursorRight);  // append
  choose(1);         // Bravo
  const std::string bravo = pathAt(1);
  Tap(CursorUp);
  Tap(CursorUp);
  ASSERT_EQ(courseSelect.album.cursor, 0);
  Tap(CursorRight);  // insert before the first
  choose(1);         // Charlie
  const std::string charlie = pathAt(0);
  EXPECT_EQ(courseSelect.album.cursor, 1);
  // A cancelled choice takes its empty element out again.
  Tap(CursorRight);
  ASSERT_EQ(courseSelect.substate, kCourseChooseChart);
  Tap(CursorCancel);
  ASSERT_EQ(courseSelect.substate, kCourseEdit);
  ASSERT_EQ(courseSelect.album.charts.size(), 4u);
  Tap(CursorLeft);  // remove Alpha
  ASSERT_EQ(courseSelect.album.charts.size(), 3u);
  Tap(CursorDown);
  ASSERT_EQ(courseSelect.album.cursor, 2);
  Tap(CursorLeft);  // nothing on "*DONE"
  ASSERT_EQ(courseSelect.album.charts.size(), 3u);
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseBrowse);
  const std::string text = Read("course/QWERTYU.RCR");
  EXPECT_NE(text.find("TITLE=QWERTYU"), std::string::npos) << text;
  const size_t f1 = text.find("FILE1=" + charlie + "\n"), f2 = text.find("FILE2=" + bravo + "\n");
  EXPECT_NE(f1, std::string::npos) << text;
  EXPECT_NE(f2, std::string::npos) << text;
  EXPECT_EQ(text.find("FILE3="), std::string::npos) << text;
  EXPECT_EQ(text.find(alpha), std::string::npos) << text;
}

}  // namespace

namespace {

// A typed name whose file another album has is refused with a message, and
// that file is left as it was; another name is taken.
TEST_F(CourseSelectTest, ATypedNameOfAnotherAlbumIsRefused) {
  Write("course/QW.RCR", "[DI-RUZAD]\nTITLE=Someone else's\n");
  const std::string kept = Read("course/QW.RCR");
  Start();
  Frame();
  Frame();
  ASSERT_EQ(courseSelect.list[static_cast<size_t>(courseSelect.cursor)].fileName, kNewAlbumEntry);
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseNewName);
  TapCode(16);  // Q
  TapCode(17);  // W
  Tap(CursorSelect);
  EXPECT_EQ(courseSelect.substate, kCourseNewName);
  EXPECT_NE(courseSelect.message.find("QW.RCR EXISTS"), std::string::npos) << courseSelect.message;
  TapCode(18);  // E: a key clears the message
  EXPECT_EQ(courseSelect.message, "");
  Tap(CursorSelect);
  EXPECT_EQ(courseSelect.substate, kCourseEdit);
  EXPECT_EQ(courseSelect.album.title, "QWE");
  EXPECT_EQ(Read("course/QW.RCR"), kept);
}

TEST_F(CourseSelectTest, ReplayModesChooseASlotBeforeTheCourseStarts) {
  const std::string a = Chart("a", "First"), b = Chart("b", "Second");
  Write("course/TWO.RCR", "[DI-RUZAD]\nTITLE=Two stages\nFILE1=" + a + "\nFILE2=" + b + "\n");
  Start();
  Frame();
  Frame();
  Tap(P1Autoplay);
  ASSERT_EQ(playModifiers.bytes[kReplayModeByte], kReplayRecord);
  Tap(CursorSelect);
  ASSERT_TRUE(courseSelect.choosingSlot);
  EXPECT_EQ(courseSelect.slotLines[0], "0          -BLANK-");
  EXPECT_EQ(courseSelect.slotLines[9], "9          -BLANK-");
  Tap(CursorUp);  // wraps from 0 to 9
  EXPECT_EQ(replaySlot, 9);
  Tap(CursorDown);
  Tap(CursorDown);
  EXPECT_EQ(replaySlot, 1);
  EXPECT_EQ(courseSelect.cursor, 0);  // the list cursor stays while a slot is chosen
  // While choosing, the mode goes between record and replay only.
  Tap(P1Autoplay);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], kReplayPlayBack);
  Tap(CursorSelect);  // no replay in this slot: nothing happens
  EXPECT_EQ(appState, kStateCourseSelect);
  EXPECT_TRUE(courseSelect.choosingSlot);
  Tap(P1Autoplay);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], kReplayRecord);
  // Cancel leaves the chooser, not the screen.
  Tap(CursorCancel);
  EXPECT_FALSE(courseSelect.choosingSlot);
  EXPECT_EQ(appState, kStateCourseSelect);
  Tap(CursorSelect);
  Tap(CursorSelect);
  // The frame after the press went on through the course start.
  EXPECT_TRUE(appState == kStateCourseStart || appState == kStateCoursePlay) << int(appState);
  EXPECT_EQ(replaySlot, 1);
  EXPECT_EQ(currentCourse.fileName, "TWO.RCR");
  EXPECT_EQ(currentCourse.charts.size(), 2u);
  EXPECT_NE(currentCourse.replayAlbumId, 0u);
}

TEST_F(CourseSelectTest, DirectSelectionStartsAOneOffCourseOfFiveCharts) {
  Chart("a", "Alpha");
  Chart("b", "Bravo");
  Start();
  groupList = {(folder / "songs").string() + "/", std::string(kAllJukebox)};
  groupCount = 2;
  currentGroup = groupList[0];
  currentGroupIndex = 0;
  FreeSongList();
  ResetSongSelect();
  Frame();
  Frame();
  Tap(CursorDown);  // "*DSEL"
  auto choose = [&] {
    for (int i = 0; i < 4 && !listValid; ++i) Frame();
    ASSERT_TRUE(listValid);
    Tap(CursorSelect);
  };
  // Cancelled at the third chart: back to the list, nothing started.
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseDirect);
  choose();
  choose();
  EXPECT_EQ(courseSelect.album.cursor, 2);
  Tap(CursorCancel);
  EXPECT_EQ(courseSelect.substate, kCourseBrowse);
  EXPECT_EQ(appState, kStateCourseSelect);
  Frame();
  // Five charts start the course at once, without a course file.
  Tap(CursorSelect);
  ASSERT_EQ(courseSelect.substate, kCourseDirect);
  for (int k = 0; k < 5 && appState == kStateCourseSelect; ++k) choose();
  EXPECT_TRUE(appState == kStateCourseStart || appState == kStateCoursePlay) << int(appState);
  EXPECT_TRUE(currentCourse.fileName.empty());
  EXPECT_EQ(currentCourse.title, "Direct Selection");
  ASSERT_EQ(currentCourse.charts.size(), 5u);
  for (const SongHeader &h : currentCourse.charts) {
    EXPECT_EQ(std::string(h.title.data()), std::string(currentCourse.charts[0].title.data()));
    EXPECT_NE(h.title[0], '\0');
    EXPECT_EQ(h.player, 1);  // the chosen charts are header-scanned
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder / "course"));
}

}  // namespace

namespace {

TEST_F(CourseSelectTest, HeldDownRepeatsAfterShrinkingDelays) {
  Start();
  HeadlessSetClockReadStep(0);
  Frame();
  Frame();
  HeadlessKeyDown(Key(CursorDown));
  std::vector<uint32_t> moves;
  int last = courseSelect.cursor;
  const uint32_t start = HeadlessClockNow();
  for (int i = 0; i < 200 && moves.size() < 7; ++i) {
    Frame(10);
    if (courseSelect.cursor != last) {
      last = courseSelect.cursor;
      moves.push_back(HeadlessClockNow() - start);
    }
  }
  HeadlessKeyUp(Key(CursorDown));
  ASSERT_EQ(moves.size(), 7u);
  // Each gap is the delay plus the frame that re-arms the key.
  const uint32_t want[6] = {460, 360, 260, 160, 10, 10};
  for (int k = 0; k < 6; ++k) {
    const uint32_t gap = moves[static_cast<size_t>(k) + 1] - moves[static_cast<size_t>(k)];
    EXPECT_GE(gap, want[k]) << k;
    EXPECT_LE(gap, want[k] + 20) << k;
  }
}

}  // namespace
