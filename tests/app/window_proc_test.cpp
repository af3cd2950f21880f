// The window procedure: the system may close the window only on the title
// screen (without writing the settings), deactivation makes the play
// unranked, moves and sizes redraw at once outside the boot state, the main
// loop sleeps while switched away from full screen, and shutdown may run
// twice with the second run doing nothing.
#include "app/app_fixture.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/headless/audio_headless.h"
#include "play/play.h"

TEST_F(AppTest, CloseIsAllowedOnlyOnTheTitleScreen) {
  ASSERT_TRUE(StartUp(Program(), {}));
  ClearWindowMessages();
  for (int state = 0; state <= 22; ++state) {
    if (state == 1) continue;
    SCOPED_TRACE(state);
    appState = static_cast<int8_t>(state);
    WindowProc({WindowMessageKind::Close, 0});
    EXPECT_TRUE(MainWindowExists());
    EXPECT_FALSE(PeekWindowMessage(nullptr));
  }
  appState = 1;
  WindowProc({WindowMessageKind::Close, 0});
  EXPECT_FALSE(MainWindowExists());
  WindowMessage m;
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Destroy);
}

TEST_F(AppTest, ClosingFromTheTitleEndsTheLoopWithoutWritingSettings) {
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 1;
  HeadlessScriptMessageAfterPolls(20, {WindowMessageKind::Close, 0});
  EXPECT_EQ(MainLoop(), 0);
  EXPECT_GE(frameCount, 19u);
  EXPECT_FALSE(Exists("kvo.ini"));
  EXPECT_FALSE(inputActive);
  EXPECT_FALSE(HeadlessSoundOutputOpen());
}

TEST_F(AppTest, CloseOnSongSelectIsSwallowedAndTheLoopGoesOn) {
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 2;
  HeadlessScriptMessageAfterPolls(5, {WindowMessageKind::Close, 0});
  HeadlessScriptMessageAfterPolls(50, {WindowMessageKind::Quit, 7});
  EXPECT_EQ(MainLoop(), 7);
  EXPECT_TRUE(MainWindowExists());
}

TEST_F(AppTest, DeactivationMakesThePlayUnranked) {
  ASSERT_TRUE(StartUp(Program(), {}));
  WindowProc({WindowMessageKind::Activate, 1});
  EXPECT_TRUE(appActive);
  playStats[kStatSaveAllowed] = 1;
  unrankedCounter = 0;
  WindowProc({WindowMessageKind::Activate, 0});
  EXPECT_FALSE(appActive);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  EXPECT_EQ(unrankedCounter, 1u);
  WindowProc({WindowMessageKind::Activate, 0});
  EXPECT_EQ(unrankedCounter, 2u);
}

TEST_F(AppTest, MovesAndSizesTakeTheClientAreaAndRedrawOutsideBoot) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  ClearWindowMessages();
  HeadlessScriptMoveSize(HeadlessClockNow(), {200, 100, 1000, 700}, false);
  appState = 0;
  WindowMessage m;
  ASSERT_TRUE(TakeWindowMessage(&m));
  uint64_t frames = frameCount;
  WindowProc(m);
  EXPECT_EQ(frameCount, frames);  // no frame while booting
  EXPECT_EQ(sourceRect.left, 0);
  EXPECT_EQ(sourceRect.right, 640);
  EXPECT_EQ(sourceRect.bottom, 480);
  EXPECT_EQ(destRect.left, 200);
  EXPECT_EQ(destRect.top, 100);
  EXPECT_EQ(destRect.right, 1000);
  EXPECT_EQ(destRect.bottom, 700);
  appState = 3;  // a state without an action still presents its frame
  ASSERT_TRUE(TakeWindowMessage(&m));
  WindowProc(m);
  EXPECT_EQ(frameCount, frames + 1);
}

TEST_F(AppTest, FullScreenSleepsWhileInactiveAndRunsFramesWhenActive) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=1\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  ASSERT_TRUE(fullScreen);
  appState = 3;
  uint32_t now = HeadlessClockNow();
  HeadlessScriptActivate(now, false);
  HeadlessScriptActivate(now + 1000, true);
  HeadlessScriptMessageAfterPolls(30, {WindowMessageKind::Activate, 0});
  HeadlessScriptMessage(now + 5000, {WindowMessageKind::Quit, 3});
  EXPECT_EQ(MainLoop(), 3);
  // Switched away at once: one wait until the activation, frames while
  // active, then one more wait until the quit, with no frame meanwhile.
  EXPECT_EQ(HeadlessWindowWaits(), 2);
  EXPECT_GE(frameCount, 25u);
  EXPECT_LE(frameCount, 31u);
}

TEST_F(AppTest, WindowedKeepsRunningWhileInactive) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 3;
  HeadlessScriptActivate(HeadlessClockNow(), false);
  HeadlessScriptMessageAfterPolls(40, {WindowMessageKind::Quit, 0});
  EXPECT_EQ(MainLoop(), 0);
  EXPECT_FALSE(appActive);
  EXPECT_EQ(HeadlessWindowWaits(), 0);
  EXPECT_GE(frameCount, 35u);
}

TEST_F(AppTest, FullScreenHidesTheCursorOnEverySetCursor) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=1\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  SetMainWindowCursorHidden(false);
  EXPECT_EQ(WindowProc({WindowMessageKind::SetCursor, 0}), 1);
  EXPECT_TRUE(HeadlessCursorHidden());
}

TEST_F(AppTest, ShutdownTwiceDoesNothingTheSecondTime) {
  ASSERT_TRUE(StartUp(Program(), {}));
  ASSERT_TRUE(mixerOpened);
  ASSERT_TRUE(HeadlessSoundOutputOpen());
  Shutdown();
  EXPECT_FALSE(mixerOpened);
  EXPECT_FALSE(inputActive);
  EXPECT_FALSE(HeadlessSoundOutputOpen());
  // What the first run released is not released again: an output opened
  // since stays open.
  ASSERT_TRUE(OpenSoundDevice(44100, 16, 2));
  Shutdown();
  EXPECT_TRUE(HeadlessSoundOutputOpen());
  CloseSoundDevice();
}

TEST_F(AppTest, FatalMessageWritesSettingsShutsDownAndEndsTheLoop) {
  ASSERT_TRUE(StartUp(Program(), {}));
  appState = 3;
  EXPECT_EQ(FatalMessage(5, "value %d", 42), 5);
  EXPECT_FALSE(running);
  EXPECT_TRUE(Exists("kvo.ini"));
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "value 42");
  EXPECT_FALSE(MainWindowExists());
  EXPECT_FALSE(mixerOpened);
  EXPECT_EQ(MainLoop(), 0);  // the destroy message ends it
}

TEST_F(AppTest, FatalMessageTextIsCutAt127Characters) {
  ASSERT_TRUE(StartUp(Program(), {}));
  FatalMessage(0, "%s", std::string(300, 'x').c_str());
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, std::string(127, 'x'));
}
