// The endless selection on the headless backend with scripted keys: the
// chosen jukebox's PLAYER 1 charts make the list (pass 1, position 0), other
// charts never enter it, a jukebox without one shows the screen again, the
// header scans run a slice per frame with their progress, and cancel ends it.
#include "course/endless_select.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/app_state.h"
#include "audio/audio.h"
#include "course/course.h"
#include "library/jukebox_select.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "screen_fixtures.h"
#include "select_fixtures.h"
#include "settings/option_block.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }

std::string Chart(const std::string &title, int player) {
  return "#PLAYER " + std::to_string(player) + "\n#TITLE " + title + "\n#00111:01\n";
}

class EndlessSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options = OptionBlock{};
    OpenScreen(false);
    dir = ScreenScratch("endless_select");
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    ASSERT_TRUE(OpenInput());
    AcquireInput(true);
    appActive = true;
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    LoadSystemSounds();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(300000);
    playModifiers.bytes.fill(0);
    running = true;
    const std::string j1 = dir + "j1/", j2 = dir + "j2/";
    WriteText(j1 + "a/a.bme", Chart("One", 1));
    WriteText(j1 + "b/b.bme", Chart("Two", 1));
    WriteText(j1 + "b/b2.bme", Chart("Two double", 3));
    WriteText(j1 + "c/c.bme", Chart("Three", 1));
    WriteText(j1 + "d/d.bme", Chart("Versus", 2));
    WriteText(j1 + "e/e.bme", Chart("Double", 4));
    WriteText(j2 + "x/x.bme", Chart("Only double", 3));
    groupList = {j1, j2, std::string(kAllJukebox)};
    groupCount = 3;
    FreeSongList();
    endlessList.clear();
    endlessSelect = EndlessSelectState{};
    ResetJukeboxSelect();
  }
  void TearDown() override {
    endlessList.clear();
    FreeSongList();
    HeadlessReleaseAllKeys();
    CloseInput();
    CloseSoundDevice();
    CloseScreen();
    running = false;
  }
  EndlessSelectResult Frame() {
    HeadlessAdvanceClock(10);
    const EndlessSelectResult r = EndlessSelectTick();
    EndlessSelectDraw();
    return r;
  }
  EndlessSelectResult Tap(int action) {
    HeadlessKeyDown(Key(action));
    EndlessSelectResult r = Frame();
    HeadlessKeyUp(Key(action));
    return r;
  }
  // Frames until the building is over; the results seen on the way.
  EndlessSelectResult RunBuild(int *frames) {
    *frames = 0;
    EndlessSelectResult r = EndlessSelectResult::kRunning;
    while (endlessSelect.building && *frames < 100) {
      r = Frame();
      ++*frames;
    }
    return r;
  }
  std::string dir;
};

TEST_F(EndlessSelectTest, OnlyPlayerOneChartsOfTheChosenJukeboxEnterTheList) {
  options.playMode = 0;
  EndlessSelectStart(groupList[0]);
  EXPECT_EQ(options.playMode, 1);
  Frame();
  EXPECT_EQ(Tap(CursorSelect), EndlessSelectResult::kRunning);  // the choice starts the building
  ASSERT_TRUE(endlessSelect.building);
  EXPECT_EQ(endlessSelect.total, 6);
  int frames = 0;
  EXPECT_EQ(RunBuild(&frames), EndlessSelectResult::kStart);
  ASSERT_EQ(endlessList.size(), 3u);
  std::set<std::string> titles;
  for (const SongHeader &h : endlessList) {
    EXPECT_EQ(h.player, 1);
    titles.insert(h.title.data());
  }
  EXPECT_EQ(titles, (std::set<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(endlessPass, 1);
  EXPECT_EQ(endlessPosition, 0);
  // Ready to show again after the endless play.
  EXPECT_EQ(endlessSelect.screenState, kJukeboxEnter);
  EXPECT_FALSE(endlessSelect.building);
}

TEST_F(EndlessSelectTest, ScansRunASlicePerFrameWithTheirProgress) {
  EndlessSelectStart(groupList[0]);
  Frame();
  Tap(CursorSelect);
  ASSERT_TRUE(endlessSelect.building);
  // Every clock read takes 30 ms: the slice's start and one more read pass
  // 50 ms after one chart, and the frame that scans the last one ends it.
  HeadlessSetClockReadStep(30);
  std::vector<int> progress;
  int frames = 0;
  while (endlessSelect.building && frames < 100) {
    Frame();
    progress.push_back(endlessSelect.scanned);
    if (frames == 2) {
      EXPECT_FALSE(SaveScreenshot("endless_list_progress").empty());
    }
    ++frames;
  }
  HeadlessSetClockReadStep(0);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(endlessList.size(), 3u);
}

TEST_F(EndlessSelectTest, AJukeboxWithoutSinglePlayerChartsShowsTheScreenAgain) {
  EndlessSelectStart(groupList[1]);
  Frame();
  Tap(CursorSelect);
  int frames = 0;
  EXPECT_EQ(RunBuild(&frames), EndlessSelectResult::kRunning);
  EXPECT_TRUE(endlessList.empty());
  Frame();
  EXPECT_EQ(endlessSelect.screenState, kJukeboxRunning);
  EXPECT_EQ(jukeboxSelect.cursor, 1);  // on the jukebox just tried
  // Cancel leaves.
  EXPECT_EQ(Tap(CursorCancel), EndlessSelectResult::kCancelled);
}

TEST_F(EndlessSelectTest, AllJukeboxTakesEveryJukebox) {
  EndlessSelectStart(std::string(kAllJukebox));
  Frame();
  EXPECT_EQ(jukeboxSelect.cursor, 2);
  Tap(CursorSelect);
  int frames = 0;
  EXPECT_EQ(RunBuild(&frames), EndlessSelectResult::kStart);
  EXPECT_EQ(endlessList.size(), 3u);
  EXPECT_EQ(endlessSelect.total, 7);
}

}  // namespace
