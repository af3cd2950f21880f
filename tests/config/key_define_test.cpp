// The key-definition screen binds raw presses into the ten slots of one
// action: rule A for keyboard and MIDI (replace or fill, then the next
// slot), rule B for joysticks (the cursor stays); a code already bound moves
// the cursor to it; numpad - and + (or page up and down) move the cursor
// round, numpad ., Delete or Backspace removes a binding and closes the gap,
// the arrows stay bindable; a press is taken once until its release. The
// names of the codes follow the keyboard table and the device rules.
#include "config_fixture.h"
#include "platform/input.h"

namespace configtest {
namespace {

constexpr int kNumMinus = 74, kNumPlus = 78, kNumDot = 83;
constexpr int kPageUp = 201, kPageDown = 209, kDelete = 211, kBackspace = 14;
constexpr int kKeyA = 30, kKeyQ = 16, kKeyW = 17, kKeyE = 18, kKeyR = 19;

TEST(KeyNames, NameTable) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "K_ESC"},        {11, "K_0"},          {12, "K_-"},         {43, "K_\\"},          {55, "P_*"},
      {83, "N_."},         {84, "K_F14"},        {86, "K_F13"},       {88, "K_F12"},         {89, "59"},
      {91, "N_,"},         {116, "K_PAU"},       {156, "N_ENT"},      {197, "c5"},           {221, "K_APPS"},
      {255, "ff"},         {256, "JS1_BTN0"},    {256 + 31, "JS1_BTN31"}, {256 + 32, "JS1_UP"},
      {256 + 33, "JS1_DOWN"}, {256 + 34, "JS1_LEFT"}, {256 + 35, "JS1_RIGHT"}, {295, "JS2_BTN3"},
      {JoystickCode(6, 35), "JS6_RIGHT"},          {512 + 60, "MD1_60"}, {512 + 252, "MD1_252"},
      {512 + 253, "MD1_LF"}, {512 + 254, "MD1_MID"}, {512 + 255, "MD1_RG"}, {512 + 256 + 253, "MD2_LF"},
      {MidiCode(7, 0), "MD8_0"},                   {0, ""},              {-5, ""},
  };
  for (const auto &[code, name] : cases) EXPECT_EQ(KeyName(code), name) << "code " << code;
}

TEST(KeyNames, ExactlyTheTableIsNamedBelow256) {
  int named = 0;
  for (int code = 1; code < 256; ++code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", code);
    if (KeyName(code) != hex) ++named;
  }
  EXPECT_EQ(named, 108);
}

class KeyDefineTest : public ConfigTest {
 protected:
  // The configuration screen's DEFINE KEYS opened, the list on `page`.
  void OpenKeys(int page) {
    Enter();
    GoTo(0, 7);
    Press(kEnter);
    ASSERT_EQ(configState.phase, kConfigKeys);
    for (int i = 0; i < page; ++i) Press(kRight);
    ASSERT_EQ(keyDefine.page, page);
  }
  // Edit mode for the list entry `row` of the current page, Enter held for
  // a few frames as a hand holds it.
  void Edit(int row) {
    for (int i = 0; i < row; ++i) Press(kDown);
    HeadlessKeyDown(kEnter);
    for (int i = 0; i < 4; ++i) Frame();
    HeadlessKeyUp(kEnter);
    Frame();
    ASSERT_TRUE(keyDefine.editing);
  }
  std::array<int32_t, 10> &Codes(int action) { return actionBindings[action].codes; }
};

TEST_F(KeyDefineTest, PagesListTheirActions) {
  const int counts[4] = {13, 10, 12, 12};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(keyPages[p].count, counts[p]);
  EXPECT_EQ(keyPages[0].actions[9], SelectPlayer) << "action 9 is on no page";
  EXPECT_EQ(keyPages[1].actions[8], Pause);
  EXPECT_EQ(keyPages[1].actions[9], Console);
  EXPECT_EQ(keyPages[2].actions[4], P1Btn1);
  EXPECT_EQ(keyPages[3].actions[11], P2SpKey);
  for (const KeyPage &page : keyPages)
    for (int i = 0; i < page.count; ++i) EXPECT_NE(page.actions[i], Spare9);
}

TEST_F(KeyDefineTest, ListShowsBindingsUpToTheFirstEmptySlot) {
  Codes(P1Btn1) = {44, kKeyA, 0, 295, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(BindingList(P1Btn1), "K_Z K_A ");
  Codes(P1Btn2) = {};
  EXPECT_EQ(BindingList(P1Btn2), "");
}

TEST_F(KeyDefineTest, KeyboardBindsByRuleA) {
  OpenKeys(2);
  Edit(4);  // BTN1
  EXPECT_EQ(keyDefine.action, P1Btn1);
  EXPECT_STREQ(keyDefine.actionName, "BTN1");
  EXPECT_EQ(Codes(P1Btn1)[0], 44) << "the Enter that opened edit mode is not bound";
  EXPECT_EQ(Codes(P1Btn1)[1], 0);
  // Slot 0 holds Z: a new key replaces it and the cursor moves on.
  Press(kKeyQ);
  EXPECT_EQ(Codes(P1Btn1)[0], kKeyQ);
  EXPECT_EQ(keyDefine.slot, 1);
  // Slot 1 is empty: the key goes to the first empty slot.
  Press(kKeyW);
  EXPECT_EQ(Codes(P1Btn1)[1], kKeyW);
  EXPECT_EQ(keyDefine.slot, 2);
  // The cursor on an empty slot past a gap: the first empty slot is filled.
  Press(kNumPlus);
  Press(kNumPlus);
  EXPECT_EQ(keyDefine.slot, 4);
  Press(kKeyE);
  EXPECT_EQ(Codes(P1Btn1)[2], kKeyE);
  EXPECT_EQ(Codes(P1Btn1)[4], 0);
  EXPECT_EQ(keyDefine.slot, 3);
  // A key already bound: the cursor goes to its slot, nothing is bound twice.
  Press(kKeyQ);
  EXPECT_EQ(keyDefine.slot, 0);
  EXPECT_EQ(std::count(Codes(P1Btn1).begin(), Codes(P1Btn1).end(), kKeyQ), 1);
  EXPECT_EQ(Codes(P1Btn1)[3], 0);
  // Back on the list: the new keys play at once, Z no longer does.
  Press(kEscape);
  EXPECT_EQ(BindingList(P1Btn1), "K_Q K_W K_E ");
  HeadlessKeyDown(kKeyW);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Btn1, false));
  HeadlessKeyUp(kKeyW);
  HeadlessKeyDown(44);
  PollInput();
  EXPECT_FALSE(ActionDown(P1Btn1, true));
  HeadlessKeyUp(44);
}

TEST_F(KeyDefineTest, NumpadKeysMoveRoundAndRemove) {
  OpenKeys(2);
  Edit(5);  // BTN2
  Press(kNumMinus);
  EXPECT_EQ(keyDefine.slot, 9);
  Press(kNumPlus);
  EXPECT_EQ(keyDefine.slot, 0);
  for (int s = 0; s < 10; ++s) Codes(P1Btn2)[s] = 100 + s;
  Press(kNumDot);
  EXPECT_EQ(Codes(P1Btn2), (std::array<int32_t, 10>{101, 102, 103, 104, 105, 106, 107, 108, 109, 0}));
  EXPECT_EQ(keyDefine.slot, 0);
  for (int c : {kNumMinus, kNumPlus, kNumDot}) EXPECT_EQ(std::count(Codes(P1Btn2).begin(), Codes(P1Btn2).end(), c), 0);
  // Full list, cursor on slot 9: a new key replaces slot 9, the cursor stays.
  Codes(P1Btn2)[9] = 110;
  Press(kNumMinus);
  EXPECT_EQ(keyDefine.slot, 9);
  Press(kKeyR);
  EXPECT_EQ(Codes(P1Btn2)[9], kKeyR);
  EXPECT_EQ(keyDefine.slot, 9);
}

// Slot keys for keyboards with and without a numpad, each pressed on a full
// list of ten with the cursor on `from`.
TEST_F(KeyDefineTest, SlotKeysWithAndWithoutNumpad) {
  struct Case {
    int key;
    const char *name;
    int from, to;
    bool removes;
  };
  const Case cases[] = {
      {kNumMinus, "numpad -", 3, 2, false}, {kPageUp, "page up", 3, 2, false},
      {kPageUp, "page up", 0, 9, false},     {kNumPlus, "numpad +", 3, 4, false},
      {kPageDown, "page down", 3, 4, false}, {kPageDown, "page down", 9, 0, false},
      {kNumDot, "numpad .", 3, 3, true},     {kDelete, "delete", 3, 3, true},
      {kBackspace, "backspace", 3, 3, true}, {kBackspace, "backspace", 9, 9, true},
  };
  OpenKeys(2);
  Edit(5);  // BTN2
  std::array<int32_t, 10> full{};
  for (int s = 0; s < 10; ++s) full[s] = 100 + s;
  for (const Case &c : cases) {
    Codes(P1Btn2) = full;
    keyDefine.slot = c.from;
    Press(c.key);
    EXPECT_TRUE(keyDefine.editing) << c.name;
    EXPECT_EQ(keyDefine.slot, c.to) << c.name << " from slot " << c.from;
    std::array<int32_t, 10> expected = full;
    if (c.removes) {
      std::copy(full.begin() + c.from + 1, full.end(), expected.begin() + c.from);
      expected[9] = 0;
    }
    EXPECT_EQ(Codes(P1Btn2), expected) << c.name << " from slot " << c.from;
  }
  // The arrows are keys like any other here: bound, not moving the cursor.
  Codes(P1Btn2) = {};
  keyDefine.slot = 0;
  Press(kUp);
  Press(kDown);
  EXPECT_EQ(BindingList(P1Btn2), "K_UP K_DOWN ");
  EXPECT_EQ(keyDefine.slot, 2);
}

TEST_F(KeyDefineTest, APressIsTakenOnceUntilItsRelease) {
  OpenKeys(2);
  Edit(6);  // BTN3
  Codes(P1Btn3) = {};
  HeadlessKeyDown(kKeyQ);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(Codes(P1Btn3)[0], kKeyQ);
  EXPECT_EQ(keyDefine.slot, 1);
  // Released and pressed again: already bound, the cursor goes back to it.
  HeadlessKeyUp(kKeyQ);
  Frame();
  HeadlessKeyDown(kKeyQ);
  Frame();
  EXPECT_EQ(keyDefine.slot, 0);
  HeadlessKeyUp(kKeyQ);
  Frame();
}

TEST_F(KeyDefineTest, CancelEndsEditModeWithoutBindingItself) {
  OpenKeys(2);
  Edit(4);
  const auto before = Codes(P1Btn1);
  Press(kEscape);
  EXPECT_FALSE(keyDefine.editing);
  EXPECT_EQ(Codes(P1Btn1), before);
  EXPECT_EQ(configState.phase, kConfigKeys);
  Press(kEscape);
  EXPECT_EQ(configState.phase, kConfigRunning);
  // The screen keeps its page and cursor for the next visit.
  Press(kEnter);
  EXPECT_EQ(keyDefine.page, 2);
  EXPECT_EQ(keyDefine.cursor[2], 4);
}

TEST_F(KeyDefineTest, JoystickButtonsBindByRuleBOnePerFrame) {
  HeadlessSetJoystickCount(2);
  OpenKeys(2);
  ASSERT_EQ(joystickCount, 2);
  Edit(7);  // BTN4
  Codes(P1Btn4) = {};
  // Two buttons of joystick 2 in one frame: the lower one first, the other
  // the next frame, the cursor staying on the slot used.
  HeadlessSetJoystickButton(1, 3, true);
  HeadlessSetJoystickButton(1, 5, true);
  Frame();
  EXPECT_EQ(Codes(P1Btn4)[0], 295);
  EXPECT_EQ(Codes(P1Btn4)[1], 0);
  EXPECT_EQ(keyDefine.slot, 0);
  Frame();
  EXPECT_EQ(Codes(P1Btn4)[0], JoystickCode(2, 5)) << "slot 0 held a binding: replaced";
  EXPECT_EQ(keyDefine.slot, 0);
  HeadlessSetJoystickButton(1, 3, false);
  HeadlessSetJoystickButton(1, 5, false);
  Frame();
  // A direction of joystick 1.
  HeadlessSetJoystickAxes(0, -32768, 0);
  Frame();
  EXPECT_EQ(Codes(P1Btn4)[0], JoystickCode(1, kJoystickLeft));
  EXPECT_EQ(KeyName(Codes(P1Btn4)[0]), "JS1_LEFT");
  HeadlessSetJoystickAxes(0, 0, 0);
  Frame();
  Press(kEscape);
  Press(kEscape);
  // The binding plays at once: the action reads the same table.
  HeadlessSetJoystickAxes(0, -32768, 0);
  PollInput();
  EXPECT_TRUE(ActionDown(P1Btn4, true));
}

TEST_F(KeyDefineTest, MidiNotesAndPedalsBindByRuleA) {
  HeadlessSetMidiDeviceCount(2);
  OpenKeys(2);
  ASSERT_EQ(midiDeviceCount, 2);
  Edit(8);  // BTN5
  Codes(P1Btn5) = {};
  HeadlessMidiBytes(0, 0x90, 60, 100);
  Frame();
  EXPECT_EQ(Codes(P1Btn5)[0], MidiCode(0, 60));
  EXPECT_EQ(keyDefine.slot, 1);
  HeadlessMidiBytes(1, 0xB0, 67, 127);  // left pedal of device 2
  Frame();
  EXPECT_EQ(Codes(P1Btn5)[1], MidiCode(1, kMidiLeftPedal));
  EXPECT_EQ(keyDefine.slot, 2);
  EXPECT_EQ(BindingList(P1Btn5), "MD1_60 MD2_LF ");
  // Held: not taken again. Released and pressed: its slot is found.
  Frame();
  EXPECT_EQ(Codes(P1Btn5)[2], 0);
  HeadlessMidiBytes(0, 0x80, 60, 0);
  Frame();
  HeadlessMidiBytes(0, 0x90, 60, 90);
  Frame();
  EXPECT_EQ(keyDefine.slot, 0);
  HeadlessMidiBytes(0, 0x80, 60, 0);
  HeadlessMidiBytes(1, 0xB0, 67, 0);
  Frame();
}

TEST_F(KeyDefineTest, BindingsReachKvoIniOnLeaving) {
  OpenKeys(2);
  Edit(4);
  Press(kKeyQ);
  Press(kEscape);
  Press(kEscape);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_NE(Settings().find("\n31=16 0 0 0 0 0 0 0 0 0"), std::string::npos) << Settings();
  ReadSettings(settingsPath);
  EXPECT_EQ(Codes(P1Btn1)[0], kKeyQ);
}

}  // namespace
}  // namespace configtest
