// The wait for any key shows the caller's prompt (here the load-error line at
// (5, 460), presented once), and returns
// the scan code of the first key that goes down, however long that takes;
// without a keyboard it returns at once instead of waiting forever.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/headless/present_headless.h"
#include "platform/surface.h"

namespace {

class WaitAnyKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetInput();
    ResetInputState();
    HeadlessResetPresent();
    HeadlessSetClock(1000);
    appActive = true;
    ASSERT_TRUE(OpenDisplay());
    // A font picture that is white everywhere: every glyph paints a block.
    font_ = Surface::Create(1024, 1024);
    FillSurface(font_, 0xFFFFFF);
    FontSurface = font_;
    FillSurface(backBuffer, 0);
  }
  void TearDown() override {
    FontSurface = nullptr;
    if (font_) font_->Release();
    CloseDisplay();
    CloseInput();
    HeadlessResetInput();
  }
  Surface *font_ = nullptr;
};

TEST_F(WaitAnyKeyTest, DrawsPresentsAndReturnsTheKeyThatWentDown) {
  ASSERT_TRUE(OpenInput());
  HeadlessScheduleKey(1500, 57, true);  // space, half a second later
  const uint64_t presents = HeadlessPresentCount();
  EXPECT_EQ(WaitAnyKey(ShowPressAnyKey), 57);
  EXPECT_GE(HeadlessClockNow(), 1500u);
  EXPECT_EQ(HeadlessPresentCount(), presents + 1);

  const std::vector<uint32_t> &frame = HeadlessLastFrame();
  ASSERT_EQ(frame.size(), 640u * 480u);
  auto lit = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (frame[y * 640 + x] & 0xFFFFFF) != 0;
    return n;
  };
  EXPECT_GT(lit(5, 190, 460, 470), 0) << "the line starts at (5, 460)";
  EXPECT_EQ(lit(0, 5, 0, 480), 0);
  EXPECT_EQ(lit(0, 640, 0, 460), 0);
  EXPECT_EQ(lit(300, 640, 0, 480), 0);
}

TEST_F(WaitAnyKeyTest, AKeyAlreadyDownEndsTheWaitAndTheLowestCodeWins) {
  ASSERT_TRUE(OpenInput());
  HeadlessKeyDown(200);
  HeadlessKeyDown(30);
  EXPECT_EQ(WaitAnyKey(ShowPressAnyKey), 30);
}

TEST_F(WaitAnyKeyTest, ReadsTheKeyboardEvenWhenItWasLostOrGivenUp) {
  ASSERT_TRUE(OpenInput());
  AcquireInput(false);
  HeadlessLoseKeyboard();
  HeadlessScheduleKey(1200, 28, true);
  EXPECT_EQ(WaitAnyKey(ShowPressAnyKey), 28);
}

TEST_F(WaitAnyKeyTest, TheWaitItselfDrawsNothing) {
  ASSERT_TRUE(OpenInput());
  HeadlessKeyDown(30);
  const uint64_t presents = HeadlessPresentCount();
  EXPECT_EQ(WaitAnyKey(nullptr), 30);
  EXPECT_EQ(HeadlessPresentCount(), presents);
  int lit = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) lit += (backBuffer->Pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

TEST_F(WaitAnyKeyTest, WithoutAKeyboardItDoesNotWait) {
  HeadlessSetKeyboardPresent(false);
  EXPECT_FALSE(OpenInput());
  EXPECT_EQ(WaitAnyKey(ShowPressAnyKey), 0);
}

}  // namespace
