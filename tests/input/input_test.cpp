// Press detection over the scripted headless devices: a press is reported once
// without `held` and on every poll with it, the first pressed binding decides,
// and keyboard, joystick and MIDI codes all count through the same code space.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "input/input.h"
#include "platform/headless/input_headless.h"
#include "platform/input.h"

namespace {

// The tests script headless keyboards, joysticks and MIDI devices, then ask which actions, codes
// or characters count as pressed. Key and joystick changes become visible at the next PollInput,
// while MIDI bytes and ForceAction show at once. Asking can change the answer: ActionDown without
// `held` latches the code it reports, and ReadTypedChar(true) latches its key, so the order of the
// queries is part of each test. Bindings, latches and device state are global, which is why the
// fixture resets them around each test.
constexpr int kEnter = 28, kEscape = 1, kZ = 44, kA = 30;

// Code 0 marks an empty slot. Dropping the default bindings leaves just the codes a test assigns
// itself, so no other key can press the action.
void ClearBindings() {
  for (auto &b : actionBindings) {
    b.codes.fill(0);
    b.lastBinding = 0;
  }
}

// SetUp does not open the devices, because a test may first have to choose how many joysticks or
// MIDI devices exist or take the keyboard away.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    appActive = true;
  }
  // CloseInput can run here a second time, since a test may have closed the input itself, so it
  // has to tolerate that.
  void TearDown() override {
    CloseInput();
    HeadlessResetInput();
  }
  void Open() { ASSERT_TRUE(OpenInput()); }
};

TEST_F(InputTest, HeldEnterIsOneNewPressButHeldEveryFrame) {
  Open();
  HeadlessKeyDown(kEnter);
  std::vector<bool> fresh, held;
  for (int frame = 0; frame < 4; ++frame) {
    PollInput();
    // The query without `held` comes first and latches the key; the one with `held` ignores the
    // latch and stays true on all four frames.
    fresh.push_back(ActionDown(CursorSelect, false));
    held.push_back(ActionDown(CursorSelect, true));
  }
  EXPECT_EQ(fresh, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(held, (std::vector<bool>{true, true, true, true}));

  // Released and pressed again: a new press.
  HeadlessKeyUp(kEnter);
  // The release needs a poll of its own; keys going up and down between two polls would leave the
  // table showing Enter as held throughout.
  PollInput();
  EXPECT_FALSE(ActionDown(CursorSelect, false));
  EXPECT_FALSE(ActionDown(CursorSelect, true));
  HeadlessKeyDown(kEnter);
  PollInput();
  EXPECT_TRUE(ActionDown(CursorSelect, false));
}

TEST_F(InputTest, FirstPressedBindingDecides) {
  Open();
  ClearBindings();
  // Slot order decides, not scan code order: kZ (44) in slot 0 goes before kA (30) in slot 1.
  actionBindings[P1Btn1].codes = {kZ, kA};
  HeadlessKeyDown(kZ);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Btn1, false));
  EXPECT_EQ(LastBinding(P1Btn1), 0);

  // Binding 1 goes down while binding 0 stays held: not a new press.
  HeadlessKeyDown(kA);
  PollInput();
  EXPECT_FALSE(ActionDown(P1Btn1, false));
  EXPECT_EQ(LastBinding(P1Btn1), 0);

  // Binding 0 released: binding 1 now decides, and it was never reported.
  HeadlessKeyUp(kZ);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Btn1, false));
  EXPECT_EQ(LastBinding(P1Btn1), 1);
  EXPECT_FALSE(ActionDown(P1Btn1, false));
}

TEST_F(InputTest, EmptyAndInvalidBindingsNeverCount) {
  Open();
  ClearBindings();
  // Every key down: an action without bindings is still never reported.
  for (int k = 1; k < 256; ++k) HeadlessKeyDown(k);
  PollInput();
  EXPECT_FALSE(ActionDown(Pause, false));
  EXPECT_FALSE(ActionDown(Pause, true));

  // A 0 in the middle is skipped, codes outside the code space never count
  // and must not disturb anything.
  actionBindings[Pause].codes = {-7, 0, 480, 511, 2560, 4095, 99999, kEscape};
  EXPECT_TRUE(ActionDown(Pause, false));
  EXPECT_EQ(LastBinding(Pause), 7);
  // 472 is one past the last joystick code: 256 + 5 * 36 + 35 = 471.
  for (int code : {-1, 0, 472, 500, 511, 2560, 5000}) EXPECT_FALSE(CodePressed(code)) << code;
  // The query above latched kEscape, so its latch must be cleared for the last query to report it
  // again. ForceAction cannot reach it: it stops at the 0 in slot 1, and the press still comes
  // from the held key in slot 7.
  SetActionLatch(Pause, 0);
  ForceAction(Pause, true);
  EXPECT_TRUE(ActionDown(Pause, false));
  // Out-of-range action numbers are refused, not read out of the table.
  EXPECT_FALSE(ActionDown(-1, true));
  EXPECT_FALSE(ActionDown(kActionCount, true));
}

TEST_F(InputTest, InactiveInputOrApplicationReportsNothing) {
  HeadlessSetKeyboardPresent(false);
  EXPECT_FALSE(OpenInput());
  EXPECT_FALSE(inputActive);
  // Written straight into the table, so the refusal below comes from the inactive input and not
  // from a missing key.
  keyState[kEnter] = 0x80;
  EXPECT_FALSE(ActionDown(CursorSelect, true));

  HeadlessSetKeyboardPresent(true);
  Open();
  // Removes the hand-written press; from here Enter can only get into the table through a poll.
  keyState.fill(0);
  HeadlessKeyDown(kEnter);
  appActive = false;
  PollInput();  // an inactive application does not read the devices
  EXPECT_FALSE(ActionDown(CursorSelect, true));
  appActive = true;
  PollInput();
  EXPECT_TRUE(ActionDown(CursorSelect, true));

  CloseInput();
  // No poll ran since Enter was last seen down, so closing alone must stop the report.
  EXPECT_FALSE(ActionDown(CursorSelect, true));
}

TEST_F(InputTest, LostKeyboardSkipsOnePollAndIsAcquiredAgain) {
  Open();
  HeadlessKeyDown(kEnter);
  // The key is already down when the device is lost. The first poll gets no reading and the second
  // finds Enter still held, without another key event.
  HeadlessLoseKeyboard();
  PollInput();
  EXPECT_FALSE(ActionDown(CursorSelect, true));
  PollInput();
  EXPECT_TRUE(ActionDown(CursorSelect, true));
}

TEST_F(InputTest, UnacquiredDevicesAreNotRead) {
  Open();
  AcquireInput(false);
  // Pressed while the device is released; the poll after acquiring it again reads the current key
  // state, so the press is not missed.
  HeadlessKeyDown(kEnter);
  PollInput();
  EXPECT_FALSE(ActionDown(CursorSelect, true));
  AcquireInput(true);
  PollInput();
  EXPECT_TRUE(ActionDown(CursorSelect, true));
}

TEST_F(InputTest, ForceActionMakesOneNewPress) {
  Open();
  PollInput();
  ForceAction(P1Btn1, true);
  // ForceAction changes the state tables directly, so no poll is needed before asking. This query
  // latches the press, which makes the next one false.
  EXPECT_TRUE(ActionDown(P1Btn1, false));
  EXPECT_FALSE(ActionDown(P1Btn1, false));
  EXPECT_TRUE(ActionDown(P1Btn1, true));
  ForceAction(P1Btn1, false);
  EXPECT_FALSE(ActionDown(P1Btn1, true));
  ForceAction(P1Btn1, true);
  EXPECT_TRUE(ActionDown(P1Btn1, false));
}

TEST_F(InputTest, ForceActionStopsAtTheFirstEmptyBinding) {
  Open();
  ClearBindings();
  // Joysticks are numbered from 1 in their codes and MIDI devices from 0: JoystickCode(2, 5) is
  // joyState[1][5], while MidiCode(3, 60) is device 3.
  const int joy = JoystickCode(2, 5), midi = MidiCode(3, 60), after = kA;
  actionBindings[P2Btn3].codes = {kZ, joy, midi, 0, after};
  ForceAction(P2Btn3, true);
  EXPECT_TRUE(CodePressed(kZ));
  EXPECT_EQ(joyState[1][5], 0x80);
  EXPECT_EQ(MidiInValue(3, 60), 128);
  // kA stands behind the empty slot, so ForceAction never gets to it.
  EXPECT_FALSE(CodePressed(after));
  ForceAction(P2Btn3, false);
  EXPECT_FALSE(CodePressed(kZ));
  EXPECT_FALSE(CodePressed(joy));
  EXPECT_FALSE(CodePressed(midi));
}

TEST_F(InputTest, SetActionLatchDecidesWhetherAHeldKeyIsNew) {
  Open();
  HeadlessKeyDown(kEnter);
  PollInput();
  SetActionLatch(CursorSelect, 1);
  EXPECT_FALSE(ActionDown(CursorSelect, false));
  SetActionLatch(CursorSelect, 0);
  EXPECT_TRUE(ActionDown(CursorSelect, false));
  // Reporting the press set the latch again; latches are indexed by code, not by action, so
  // actions bound to the same key share one.
  EXPECT_EQ(latch[kEnter], 1);
}

TEST_F(InputTest, JoystickThresholdsAndButtons) {
  // Must precede Open, which takes the number of joysticks.
  HeadlessSetJoystickCount(2);
  Open();
  ASSERT_TRUE(joysticksPresent);
  ASSERT_EQ(joystickCount, 2);

  struct Case {
    int32_t x, y;
    bool up, down, left, right;
  };
  // A direction counts only beyond 15000: -15000 is centred and -15001 is left. Negative y is up.
  // The stick jumps from case to case without returning to the centre, so a poll must also clear
  // directions that no longer hold.
  const Case cases[] = {
      {0, 0, false, false, false, false},
      {-15000, 15000, false, false, false, false},  // exactly the threshold is centred
      {15000, -15000, false, false, false, false},
      {-15001, 0, false, false, true, false},
      {-32768, 0, false, false, true, false},      // fully left
      {32768, 32768, false, true, false, true},
      {0, -15001, true, false, false, false},
  };
  for (const Case &c : cases) {
    // The headless calls number joysticks from 0, so index 1 here is joystick 2 in JoystickCode.
    HeadlessSetJoystickAxes(1, c.x, c.y);
    PollInput();
    const char *what = "axes";
    EXPECT_EQ(CodePressed(JoystickCode(2, kJoystickUp)), c.up) << what << c.x << "," << c.y;
    EXPECT_EQ(CodePressed(JoystickCode(2, kJoystickDown)), c.down) << what << c.x << "," << c.y;
    EXPECT_EQ(CodePressed(JoystickCode(2, kJoystickLeft)), c.left) << what << c.x << "," << c.y;
    EXPECT_EQ(CodePressed(JoystickCode(2, kJoystickRight)), c.right) << what << c.x << "," << c.y;
    // Joystick 1 stays centred.
    EXPECT_FALSE(CodePressed(JoystickCode(1, kJoystickLeft)));
  }
  // Full left after full right: left set, right cleared.
  HeadlessSetJoystickAxes(0, 32768, 0);
  PollInput();
  HeadlessSetJoystickAxes(0, -32768, 0);
  PollInput();
  EXPECT_TRUE(CodePressed(JoystickCode(1, kJoystickLeft)));
  EXPECT_FALSE(CodePressed(JoystickCode(1, kJoystickRight)));
  EXPECT_EQ(JoystickCode(1, kJoystickLeft), 256 + 34);

  // Buttons 1 and 32 of joystick 2 are codes 292 and 323.
  ClearBindings();
  // A joystick takes 36 codes from 256 on: 256 + 36 + 0 = 292 is the first button of joystick 2
  // and 256 + 36 + 31 = 323 its last.
  actionBindings[P1Scratch].codes = {292, 323};
  HeadlessSetJoystickButton(1, 31, true);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Scratch, false));
  EXPECT_EQ(LastBinding(P1Scratch), 1);
  HeadlessSetJoystickButton(1, 31, false);
  // One poll sees one button released and the other pressed. Code 292 has not been reported yet,
  // so it counts as a new press although the action was down before.
  HeadlessSetJoystickButton(1, 0, true);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Scratch, false));
  EXPECT_EQ(LastBinding(P1Scratch), 0);
}

TEST_F(InputTest, LostJoystickSkipsThatPoll) {
  HeadlessSetJoystickCount(1);
  Open();
  HeadlessSetJoystickButton(0, 3, true);
  // The button stays down through the loss, so the second poll can still find it.
  HeadlessLoseJoystick(0);
  PollInput();
  EXPECT_FALSE(CodePressed(JoystickCode(1, 3)));
  PollInput();
  EXPECT_TRUE(CodePressed(JoystickCode(1, 3)));
}

TEST_F(InputTest, JoysticksPluggedInAppearAtTheNextOpen) {
  Open();
  EXPECT_FALSE(joysticksPresent);
  HeadlessSetJoystickCount(6);
  HeadlessSetJoystickButton(5, 2, true);
  PollInput();
  EXPECT_FALSE(CodePressed(JoystickCode(6, 2)));
  // Opening again without closing first is allowed and looks for devices anew; the poll before it
  // ignored the six new joysticks.
  Open();
  EXPECT_EQ(joystickCount, 6);
  PollInput();
  EXPECT_TRUE(CodePressed(JoystickCode(6, 2)));
  EXPECT_EQ(JoystickCode(6, 35), kLastJoystickCode);
}

TEST_F(InputTest, MidiNotesAndPedals) {
  HeadlessSetMidiDeviceCount(2);
  Open();
  ASSERT_TRUE(midiOpened);
  ASSERT_EQ(midiDeviceCount, 2);
  ClearBindings();
  // The remaining slots become 0, so this note alone can press the action.
  actionBindings[P1Btn2].codes = {MidiCode(1, 64)};

  // Note on of any channel presses, velocity 0 or note off releases.
  HeadlessMidiBytes(1, 0x9a, 64, 100);
  EXPECT_TRUE(ActionDown(P1Btn2, false));
  EXPECT_FALSE(ActionDown(P1Btn2, false));
  HeadlessMidiBytes(1, 0x90, 64, 0);
  EXPECT_FALSE(ActionDown(P1Btn2, true));
  HeadlessMidiBytes(1, 0x93, 64, 1);
  EXPECT_TRUE(ActionDown(P1Btn2, false));
  // A note off releases whatever its velocity is; storing the 64 sent here would keep the note
  // pressed.
  HeadlessMidiBytes(1, 0x83, 64, 64);
  EXPECT_FALSE(ActionDown(P1Btn2, true));

  // The same note on device 0 is another code.
  HeadlessMidiBytes(0, 0x90, 64, 90);
  EXPECT_FALSE(ActionDown(P1Btn2, true));
  EXPECT_TRUE(CodePressed(MidiCode(0, 64)));

  // Controllers 67, 66 and 64 are items 253, 254 and 255; others are ignored.
  struct Pedal {
    int controller, item;
  };
  // The status byte 0xb5 is a control change, whose value becomes the state of the item: 127
  // presses the pedal and 0 releases it.
  for (Pedal p : {Pedal{67, 253}, Pedal{66, 254}, Pedal{64, 255}}) {
    HeadlessMidiBytes(1, 0xb5, p.controller, 127);
    EXPECT_TRUE(CodePressed(MidiCode(1, p.item))) << p.controller;
    HeadlessMidiBytes(1, 0xb5, p.controller, 0);
    EXPECT_FALSE(CodePressed(MidiCode(1, p.item))) << p.controller;
  }
  HeadlessMidiBytes(1, 0xb0, 7, 127);
  HeadlessMidiBytes(1, 0xe0, 0, 127);  // pitch bend
  // All notes and pedals of device 1 were released above, so an item still pressed here would come
  // from the ignored controller or the pitch bend.
  for (int k = 0; k < 256; ++k) EXPECT_FALSE(CodePressed(MidiCode(1, k))) << k;
  EXPECT_EQ(MidiCode(7, 255), kLastMidiCode);
}

TEST_F(InputTest, NoMidiDevicesMeansNoMidiPresses) {
  Open();
  EXPECT_FALSE(midiOpened);
  HeadlessMidiBytes(0, 0x90, 60, 100);
  EXPECT_FALSE(CodePressed(MidiCode(0, 60)));
}

TEST_F(InputTest, ReopeningClearsMidiStateAndLatches) {
  HeadlessSetMidiDeviceCount(1);
  Open();
  HeadlessMidiBytes(0, 0x90, 60, 100);
  latch[kEnter] = 1;
  // The note never got its note off, so only reopening can have released it.
  Open();
  EXPECT_FALSE(CodePressed(MidiCode(0, 60)));
  EXPECT_EQ(latch[kEnter], 0);
}

TEST_F(InputTest, ReadTypedCharMapsTheRowsOfKeys) {
  Open();
  struct Key {
    int scanCode, character;
  };
  // An expected character of 0 means the key types nothing; 14 is backspace and gives 8.
  std::vector<Key> keys = {{2, '1'}, {10, '9'}, {11, '0'}, {14, 8}, {12, 0}, {15, 0}, {57, 0}, {28, 0}};
  const char *rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // Scan codes run on without gaps within a row, so 'T', at index 4 of the first row, is 16 + 4 =
  // 20.
  const int starts[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) keys.push_back({starts[r] + i, rows[r][i]});
  }
  keys.push_back({26, 0});  // [ after P
  keys.push_back({39, 0});  // ; after L
  keys.push_back({51, 0});  // , after M
  for (const Key &k : keys) {
    HeadlessReleaseAllKeys();
    PollInput();
    // With no key down this read passes over the whole table and clears the latches, so the key
    // pressed next counts as new.
    ReadTypedChar(true);
    HeadlessKeyDown(k.scanCode);
    PollInput();
    EXPECT_EQ(ReadTypedChar(true), k.character) << "scan code " << k.scanCode;
  }
}

TEST_F(InputTest, ReadTypedCharOncePerPress) {
  Open();
  HeadlessKeyDown(kA);
  PollInput();
  EXPECT_EQ(ReadTypedChar(true), 'A');
  EXPECT_EQ(ReadTypedChar(true), 0);
  PollInput();
  // Another poll does not renew a held key; it has to be seen released first.
  EXPECT_EQ(ReadTypedChar(true), 0);

  // Without reset the latch is neither set nor cleared.
  HeadlessKeyUp(kA);
  HeadlessKeyDown(kZ);
  PollInput();
  EXPECT_EQ(ReadTypedChar(false), 'Z');
  EXPECT_EQ(ReadTypedChar(false), 'Z');

  // The lowest pressed key wins; A's latch is cleared while passing over it.
  EXPECT_EQ(ReadTypedChar(true), 'Z');
  HeadlessKeyDown(kA);
  PollInput();
  // The search goes by scan code, so A (30) is found before Z (44), which is still held and
  // latched.
  EXPECT_EQ(ReadTypedChar(true), 'A');
  HeadlessKeyUp(kA);
  PollInput();
  EXPECT_EQ(ReadTypedChar(true), 0);  // Z is still latched
  HeadlessKeyUp(kZ);
  PollInput();
  // This read, made while Z is up, clears its latch; without it the next press of Z would type
  // nothing.
  EXPECT_EQ(ReadTypedChar(true), 0);
  HeadlessKeyDown(kZ);
  PollInput();
  EXPECT_EQ(ReadTypedChar(true), 'Z');

  // Backspace repeats only with a new press.
  HeadlessReleaseAllKeys();
  HeadlessKeyDown(14);
  PollInput();
  EXPECT_EQ(ReadTypedChar(true), 8);
  EXPECT_EQ(ReadTypedChar(true), 0);
}

TEST_F(InputTest, NothingPressedTypesNothing) {
  Open();
  PollInput();
  EXPECT_EQ(ReadTypedChar(true), 0);
  EXPECT_EQ(ReadTypedChar(false), 0);
}

}  // namespace
