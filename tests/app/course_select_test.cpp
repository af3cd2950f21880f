// The course-select screen through the shell's frames, headless with the
// manual clock and scripted keys: the list with its special entries, a
// two-stage course played from it to its results and record, and an album
// made by name with charts chosen through song select, the replay slot
// chooser, the direct selection and the key repeat.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "app_fixture.h"
#include "chart/chart.h"
#include "course/course.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/files.h"
#include "platform/headless/input_headless.h"
#include "play/play.h"
#include "replay/replay.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"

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
  void Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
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

TEST_F(CourseSelectTest, CourseFolderThatCannotBeMadeGoesBackToTheTitle) {
  Start();
  Write("course", "a file where the folder should be");
  Frame();
  EXPECT_EQ(appState, kStateTitle);
}

TEST_F(CourseSelectTest, TwoStageCoursePlaysToItsResultsAndRecord) {
  const std::string a = Chart("a", "First"), b = Chart("b", "Second");
  Write("course/TWO.RCR", "[DI-RUZAD]\nTITLE=Two stages\nFILE1=" + a + "\nFILE2=" + b + "\n");
  Start();
  Frame();
  Frame();
  ASSERT_EQ(courseSelect.list.size(), 4u);
  EXPECT_EQ(courseSelect.list[0].title, "Two stages");
  EXPECT_EQ(courseSelect.list[0].level, 3);  // (1 + 3 + 3) / 2
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(courseSelect.introCounter, 20);
  EXPECT_FALSE(SaveScreenshot("course_select").empty());
  Tap(CursorSelect);
  // Course start, then the stages under full autoplay (F1 three times in each).
  int stagesSeen = 0, lastStage = 0;
  bool sawResults = false;
  for (int i = 0; i < 20000 && appState != kStateCourseSelect; ++i) {
    if (appState == kStateCoursePlay && courseStage != lastStage) {
      lastStage = courseStage;
      ++stagesSeen;
    }
    if (appState == kStateCoursePlay && playStats[kStatAutoplayMode] != 3) {
      Tap(P1Autoplay);
      continue;
    }
    if (appState == kStateCourseResult) {
      sawResults = true;
      TapCode(1);  // Escape leaves the results
      continue;
    }
    ASSERT_NE(appState, kStateCourseFail);
    ASSERT_NE(appState, kStateTitle);
    Frame();
  }
  EXPECT_EQ(stagesSeen, 2);
  EXPECT_TRUE(sawResults);
  ASSERT_EQ(appState, kStateCourseSelect);
  const std::string record = Read("course/TWO.RCR");
  EXPECT_NE(record.find("PLAYCOUNT=1"), std::string::npos) << record;
  // Starting wrote the course again with its album id; the charts stay.
  EXPECT_NE(record.find("ALBUMID="), std::string::npos) << record;
  EXPECT_NE(record.find("FILE2=" + b), std::string::npos) << record;
  // The list is kept and the screen goes on.
  Frame();
  EXPECT_EQ(courseSelect.substate, kCourseBrowse);
  EXPECT_EQ(courseSelect.list.size(), 4u);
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
