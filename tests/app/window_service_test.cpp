// The window service's queue hands messages out in order (peek leaves them,
// take removes them), the headless system delivers scripted messages when the
// manual clock reaches them, a blocking wait moves the clock on instead of
// hanging, and a message box with no display goes to standard error.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/headless/window_headless.h"

namespace {
class WindowService : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetWindow();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(1000);
  }
  void TearDown() override {
    HeadlessResetWindow();
  }
};
}  // namespace

TEST_F(WindowService, PeekLeavesTakeRemovesInOrder) {
  PostWindowMessage({WindowMessageKind::Move, 0});
  PostQuitMessage(4);
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Move);
  ASSERT_TRUE(PeekWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Move);
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Move);
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Quit);
  EXPECT_EQ(m.code, 4);
  EXPECT_FALSE(TakeWindowMessage(&m));
}

TEST_F(WindowService, ScriptedMessagesArriveWhenTheirTimeComes) {
  HeadlessScriptClose(1500);
  HeadlessScriptActivate(1200, false);
  EXPECT_FALSE(PeekWindowMessage(nullptr));
  HeadlessSetClock(1300);
  WindowMessage m;
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Activate);
  EXPECT_EQ(m.code, 0);
  EXPECT_FALSE(TakeWindowMessage(&m));
  // Waiting jumps the clock to the next message.
  WaitWindowMessage();
  EXPECT_EQ(HeadlessClockNow(), 1500u);
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Close);
  EXPECT_EQ(HeadlessWindowWaits(), 1);
  // Nothing left to wait for: a quit instead of a hang.
  WaitWindowMessage();
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Quit);
  EXPECT_EQ(m.code, -1);
}

TEST_F(WindowService, MoveSizeChangesTheGeometryBeforeItsMessages) {
  WindowPlacement p;
  p.x = 10;
  p.y = 20;
  ASSERT_TRUE(CreateMainWindow("t", p));
  WindowBounds client = MainWindowClientScreenRect();
  EXPECT_EQ(client.left, 10 + kHeadlessFrameSide);
  EXPECT_EQ(client.top, 20 + kHeadlessFrameTop);
  EXPECT_EQ(client.Width(), 640);
  HeadlessScriptMoveSize(1000, {50, 60, 850, 660}, true);
  WindowMessage m;
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Move);
  EXPECT_EQ(MainWindowClientScreenRect().left, 50);
  EXPECT_EQ(MainWindowClientRect().Width(), 800);
  EXPECT_TRUE(MainWindowMaximised());
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Size);
  EXPECT_EQ(m.code, 1);
}

TEST_F(WindowService, DestroyAnnouncesItselfReleaseDoesNot) {
  ASSERT_TRUE(CreateMainWindow("t", {}));
  ReleaseMainWindow();
  EXPECT_FALSE(MainWindowExists());
  EXPECT_FALSE(PeekWindowMessage(nullptr));
  ASSERT_TRUE(CreateMainWindow("t", {}));
  DestroyMainWindow();
  EXPECT_FALSE(MainWindowExists());
  WindowMessage m;
  ASSERT_TRUE(TakeWindowMessage(&m));
  EXPECT_EQ(m.kind, WindowMessageKind::Destroy);
}

TEST_F(WindowService, MessageBoxWithoutDisplayGoesToStandardError) {
  testing::internal::CaptureStderr();
  ShowMessageBox("kvo ver1.633", "BMS/BME not found.");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kvo ver1.633: BMS/BME not found.\n");
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "BMS/BME not found.");
}
