// The jukebox selection screen on the headless backend with the manual clock
// and scripted keys: the entry cursor, the wrap with its sound, the choice in
// jukebox and endless mode, letter jumps, the key-repeat steps, the slide-in,
// the endless options, and song select's JUKEBOX key switching the list.
#include "library/jukebox_select.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "screen_fixtures.h"
#include "select_fixtures.h"
#include "settings/option_block.h"
#include "tap_frames.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }

class JukeboxSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options = OptionBlock{};
    OpenScreen(false);
    dir = ScreenScratch("jukebox");
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    ASSERT_TRUE(OpenInput());
    AcquireInput(true);
    appActive = true;
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    LoadSystemSounds();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(100000);
    playModifiers.bytes.fill(0);
    running = true;
    groupList = {dir + "apple/", dir + "banana/", dir + "cherry/", dir + "sub/apricot/", std::string(kAllJukebox)};
    groupCount = 5;
    ResetJukeboxSelect();
  }
  void TearDown() override {
    ResetJukeboxSelect();
    HeadlessReleaseAllKeys();
    CloseInput();
    CloseSoundDevice();
    CloseScreen();
    running = false;
  }
  void Frame(uint32_t ms = 10) {
    HeadlessAdvanceClock(ms);
    JukeboxSelectTick(state, name, endless);
    DrawJukeboxSelect(endless, nullptr);
  }
  void Tap(int code) {
    HeadlessKeyDown(code);
    Frame();
    HeadlessKeyUp(code);
    Frame();
  }
  void Open(const std::string &field) {
    name = field;
    state = kJukeboxEnter;
    Frame();
    ASSERT_EQ(state, kJukeboxRunning);
  }
  std::string dir, name;
  int32_t state = 0;
  bool endless = false;
};

TEST_F(JukeboxSelectTest, EntryCursorIsTheNamedJukeboxOrTheFirst) {
  Open(groupList[2]);
  EXPECT_EQ(jukeboxSelect.cursor, 2);
  Open(dir + "nowhere/");
  EXPECT_EQ(jukeboxSelect.cursor, 0);
  Open(dir + "cherry");  // not exactly the path
  EXPECT_EQ(jukeboxSelect.cursor, 0);
}

TEST_F(JukeboxSelectTest, CursorWrapsBothWaysWithItsSound) {
  Open(groupList[0]);
  StopSound(SELECT_MOVE);
  Tap(Key(CursorUp));
  EXPECT_EQ(jukeboxSelect.cursor, 4);  // "ALL JUKEBOX " is the last entry
  EXPECT_TRUE(IsSoundPlaying(SELECT_MOVE));
  StopSound(SELECT_MOVE);
  Tap(Key(CursorDown));
  EXPECT_EQ(jukeboxSelect.cursor, 0);
  EXPECT_TRUE(IsSoundPlaying(SELECT_MOVE));
  Tap(Key(CursorDown));
  EXPECT_EQ(jukeboxSelect.cursor, 1);
}

// A 5 ms tap of each key at 1,000 frames a second acts once, on the jukebox
// screen and on its endless form with the key style, NOTE and VIEW keys.
TEST_F(JukeboxSelectTest, FiveMillisecondTapsOfEachKeyActOnce) {
  struct Case {
    bool endless;
    int action;
    std::function<bool()> once;
  };
  const std::vector<Case> cases = {
      {false, CursorUp, [] { return jukeboxSelect.cursor == 4; }},
      {false, CursorDown, [] { return jukeboxSelect.cursor == 1; }},
      {false, CursorSelect, [this] { return state == kJukeboxCancelled; }},  // the same jukebox
      {false, CursorCancel, [this] { return state == kJukeboxCancelled; }},
      {true, CursorUp, [] { return jukeboxSelect.cursor == 4; }},
      {true, CursorDown, [] { return jukeboxSelect.cursor == 1; }},
      {true, CursorSelect, [this] { return state == kJukeboxChosen && name == groupList[0]; }},
      {true, CursorCancel, [this] { return state == kJukeboxCancelled; }},
      {true, SelectMode, [] { return options.keyStyle == 1; }},
      {true, SelectNotes, [] { return options.note == 1; }},
      {true, SelectView, [] { return options.view == 1; }},
  };
  for (const Case &c : cases) {
    endless = c.endless;
    options.keyStyle = options.note = options.view = 0;
    Open(groupList[0]);
    TapAndRun(Key(c.action), 0, 300, [this] { JukeboxSelectTick(state, name, endless); });
    EXPECT_TRUE(c.once()) << (c.endless ? "endless " : "jukebox ") << c.action;
  }
}

TEST_F(JukeboxSelectTest, ChoosingTheSameJukeboxCancelsOnlyInJukeboxMode) {
  struct Case {
    bool endless;
    int downs;
    int32_t state;
    std::string name;
  };
  const std::vector<Case> cases = {
      {false, 0, kJukeboxCancelled, groupList[1]},  // the same one again: nothing changes
      {false, 1, kJukeboxChosen, groupList[2]},
      {true, 0, kJukeboxChosen, groupList[1]},
      {true, 3, kJukeboxChosen, std::string(kAllJukebox)},
  };
  for (const Case &c : cases) {
    endless = c.endless;
    Open(groupList[1]);
    for (int i = 0; i < c.downs; ++i) Tap(Key(CursorDown));
    HeadlessKeyDown(Key(CursorSelect));
    Frame();
    HeadlessKeyUp(Key(CursorSelect));
    EXPECT_EQ(state, c.state) << c.endless << "/" << c.downs;
    EXPECT_EQ(name, c.name) << c.endless << "/" << c.downs;
    if (c.state == kJukeboxChosen) {
      EXPECT_EQ(jukeboxSelect.chosenCursor, 1 + c.downs);
    }
    Frame();
  }
  // Cancel ends with state 0 and leaves the name field.
  Open(groupList[0]);
  Tap(Key(CursorDown));
  Tap(Key(CursorCancel));
  EXPECT_EQ(state, kJukeboxCancelled);
  EXPECT_EQ(name, groupList[0]);
}

TEST_F(JukeboxSelectTest, LetterJumpsSearchOnAndWrapAndMissLeavesTheCursor) {
  Open(groupList[0]);  // apple
  Tap(16);             // Q: no jukebox begins with it
  EXPECT_EQ(jukeboxSelect.cursor, 0);
  Tap(30);  // A: the next one after the cursor is apricot (shown by its last name)
  EXPECT_EQ(jukeboxSelect.cursor, 3);
  Tap(30);  // then ALL JUKEBOX
  EXPECT_EQ(jukeboxSelect.cursor, 4);
  Tap(30);  // and round to apple
  EXPECT_EQ(jukeboxSelect.cursor, 0);
  Tap(46);  // C
  EXPECT_EQ(jukeboxSelect.cursor, 2);
  // A held letter does not repeat.
  HeadlessKeyDown(30);
  for (int i = 0; i < 100; ++i) Frame();
  HeadlessKeyUp(30);
  EXPECT_EQ(jukeboxSelect.cursor, 3);
}

TEST_F(JukeboxSelectTest, HeldKeyRepeatsAfter450Then350250150And50MsThenEveryFrame) {
  groupList.assign(200, std::string());
  for (int i = 0; i < 200; ++i) groupList[i] = dir + "g" + std::to_string(i) + "/";
  groupCount = 200;
  Open(groupList[0]);
  std::vector<uint32_t> moves;
  HeadlessKeyDown(Key(CursorDown));
  int last = jukeboxSelect.cursor;
  for (int i = 0; i < 200; ++i) {
    Frame(10);
    if (jukeboxSelect.cursor != last) {
      moves.push_back(HeadlessClockNow());
      last = jukeboxSelect.cursor;
    }
  }
  HeadlessKeyUp(Key(CursorDown));
  ASSERT_GE(moves.size(), 8u);
  // The delay must be passed, the key is re-armed in that frame and moves in
  // the next: each step is the delay plus two 10 ms frames.
  const std::vector<uint32_t> steps = {470, 370, 270, 170, 70, 10, 10};
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(moves[k + 1] - moves[k], steps[k]) << k;
  // Released, the delay is 450 again.
  Frame();
  EXPECT_EQ(jukeboxSelect.repeatDelay, 450);
}

TEST_F(JukeboxSelectTest, SlideStartsOnTheSecondFrameAndStopsAt300) {
  Open(groupList[0]);
  EXPECT_EQ(jukeboxSelect.slide, 0);  // the first frame adds nothing
  Frame(40);
  EXPECT_EQ(jukeboxSelect.slide, 40);
  Frame(250);
  EXPECT_EQ(jukeboxSelect.slide, 290);
  Frame(250);
  EXPECT_EQ(jukeboxSelect.slide, 300);
  const std::string png = SaveScreenshot("jukebox_select");
  EXPECT_FALSE(png.empty());
}

TEST_F(JukeboxSelectTest, EndlessOptionsWithTheSpecialKeys) {
  endless = true;
  options.keyStyle = 0;
  options.note = 4;
  options.view = 1;
  Open(groupList[0]);
  Tap(Key(SelectMode));
  EXPECT_EQ(options.keyStyle, 1);
  HeadlessKeyDown(Key(P1SpKey));
  Frame();
  Tap(Key(P1Btn4));
  EXPECT_EQ(options.note, 0);
  Tap(Key(P1Btn6));
  EXPECT_EQ(options.view, 2);
  HeadlessKeyUp(Key(P1SpKey));
  Frame();
  Tap(Key(P1Btn4));  // without the special key the button is no option key
  EXPECT_EQ(options.note, 0);
  EXPECT_EQ(state, kJukeboxRunning);
}

TEST_F(JukeboxSelectTest, EmptyListChoosesNothing) {
  groupList.clear();
  groupCount = 0;
  Open("x/");
  Tap(Key(CursorDown));
  EXPECT_EQ(jukeboxSelect.cursor, 0);
  HeadlessKeyDown(Key(CursorSelect));
  Frame();
  EXPECT_EQ(state, kJukeboxCancelled);
  EXPECT_EQ(name, "x/");
}

}  // namespace
