// SDL joysticks as the input service reports them: opened in the order SDL
// lists them (at most the number asked for), 32 buttons and the X/Y axes read
// through, devices attached later seen only at the next open, and an unplugged
// device reported as lost. Uses SDL's virtual joysticks, so no hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/input.h"

namespace {

class SdlJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    InputCloseJoysticks();
    // Counts below assume the virtual devices are the only ones.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "real joysticks attached";
  }
  void TearDown() override {
    InputCloseJoysticks();
    for (SDL_Joystick *j : handles_) SDL_JoystickClose(j);
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Attaches a virtual joystick and keeps a handle to move its controls.
  SDL_Joystick *Attach(int axes, int buttons) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    handles_.push_back(j);
    return j;
  }
  std::vector<SDL_Joystick *> handles_;
};

TEST_F(SdlJoystickTest, ButtonsAndAxesAreReadThrough) {
  SDL_Joystick *pad = Attach(2, 32);
  ASSERT_EQ(InputOpenJoysticks(6), 1);
  JoystickReading r;
  EXPECT_EQ(InputReadJoystick(0, r), InputReadResult::Failed);  // not acquired yet
  ASSERT_TRUE(InputAcquireJoystick(0, true));

  SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(pad, 31, SDL_PRESSED);
  SDL_JoystickSetVirtualAxis(pad, 0, -32768);
  SDL_JoystickSetVirtualAxis(pad, 1, 20000);
  ASSERT_EQ(InputReadJoystick(0, r), InputReadResult::Ok);
  // Down, and pressed since the last read (bit 0).
  EXPECT_EQ(r.buttons[0], 0x81);
  EXPECT_EQ(r.buttons[1], 0);
  EXPECT_EQ(r.buttons[31], 0x81);
  EXPECT_EQ(r.x, -32768);
  EXPECT_EQ(r.y, 20000);

  SDL_JoystickSetVirtualButton(pad, 0, SDL_RELEASED);
  SDL_JoystickSetVirtualAxis(pad, 0, 0);
  ASSERT_EQ(InputReadJoystick(0, r), InputReadResult::Ok);
  EXPECT_EQ(r.buttons[0], 0);
  EXPECT_EQ(r.buttons[31], 0x80);  // held: no new press
  EXPECT_EQ(r.x, 0);

  // A tap between two reads: SDL's button events latch it for one read.
  SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
  SDL_JoystickUpdate();
  SDL_JoystickSetVirtualButton(pad, 1, SDL_RELEASED);
  ASSERT_EQ(InputReadJoystick(0, r), InputReadResult::Ok);
  EXPECT_EQ(r.buttons[1], 0x81);
  ASSERT_EQ(InputReadJoystick(0, r), InputReadResult::Ok);
  EXPECT_EQ(r.buttons[1], 0);

  InputAcquireJoystick(0, false);
  EXPECT_EQ(InputReadJoystick(0, r), InputReadResult::Failed);
}

TEST_F(SdlJoystickTest, FewButtonsAndNoAxesReadAsReleasedAndCentred) {
  SDL_Joystick *pad = Attach(0, 4);
  ASSERT_EQ(InputOpenJoysticks(6), 1);
  InputAcquireJoystick(0, true);
  SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
  JoystickReading r;
  r.buttons.fill(0x80);
  r.x = r.y = 99;
  ASSERT_EQ(InputReadJoystick(0, r), InputReadResult::Ok);
  EXPECT_EQ(r.buttons[3] & 0x80, 0x80);
  for (int b = 4; b < 32; ++b) EXPECT_EQ(r.buttons[b], 0) << b;
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
}

TEST_F(SdlJoystickTest, AtMostTheCountAskedForInSystemOrder) {
  std::vector<SDL_Joystick *> pads;
  for (int i = 0; i < 7; ++i) pads.push_back(Attach(2, 32));
  ASSERT_EQ(InputOpenJoysticks(6), 6);
  for (int i = 0; i < 6; ++i) InputAcquireJoystick(i, true);
  SDL_JoystickSetVirtualButton(pads[2], 5, SDL_PRESSED);
  for (int i = 0; i < 6; ++i) {
    JoystickReading r;
    ASSERT_EQ(InputReadJoystick(i, r), InputReadResult::Ok);
    EXPECT_EQ(r.buttons[5] & 0x80, i == 2 ? 0x80 : 0) << i;
  }
  JoystickReading r;
  EXPECT_EQ(InputReadJoystick(6, r), InputReadResult::Failed);
}

TEST_F(SdlJoystickTest, LaterDevicesAppearAtTheNextOpenAndUnpluggedOnesAreLost) {
  Attach(2, 32);
  ASSERT_EQ(InputOpenJoysticks(6), 1);
  Attach(2, 32);
  JoystickReading r;
  InputAcquireJoystick(0, true);
  EXPECT_EQ(InputReadJoystick(1, r), InputReadResult::Failed);
  ASSERT_EQ(InputOpenJoysticks(6), 2);

  InputAcquireJoystick(0, true);
  InputAcquireJoystick(1, true);
  SDL_JoystickClose(handles_[0]);
  handles_.erase(handles_.begin());
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
  EXPECT_EQ(InputReadJoystick(0, r), InputReadResult::Lost);
  EXPECT_EQ(InputReadJoystick(1, r), InputReadResult::Ok);
}

}  // namespace
