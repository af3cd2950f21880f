// The key-definition screen: four pages of actions, a list mode showing their
// bindings and an edit mode that binds raw keyboard, joystick and MIDI presses
// into the ten slots of one action.
#include <algorithm>

#include "config/config.h"
#include "config/config_local.h"
#include "gfx/gfx.h"
#include "platform/input.h"

KeyDefineState keyDefine;

const std::array<KeyPage, kKeyPages> keyPages = {{
    {"GENERAL KEYS",
     {"CURSOR LEFT", "CURSOR RIGHT", "CURSOR UP", "CURSOR DOWN", "CURSOR PGUP", "CURSOR PGDN", "CURSOR SELECT",
      "CURSOR CANCEL", "JUKEBOX", "SELECT PLAYER", "SELECT MODE", "SELECT NOTES", "SELECT VIEW"},
     {CursorLeft, CursorRight, CursorUp, CursorDown, CursorPgUp, CursorPgDn, CursorSelect, CursorCancel, Jukebox,
      SelectPlayer, SelectMode, SelectNotes, SelectView},
     13},
    {"EFFECT KEYS",
     {"VOLUME UP", "VOLUME DOWN", "TONE UP", "TONE DOWN", "EFFECT UP", "EFFECT DOWN", "TEMPO UP", "TEMPO DOWN",
      "PAUSE", "CONSOLE"},
     {VolumeUp, VolumeDown, ToneUp, ToneDown, EffectUp, EffectDown, TempoUp, TempoDown, Pause, Console},
     10},
    {"PLAYER1 KEYS",
     {"AUTOPLAY", "NOTESPEED UP", "NOTESPEED DOWN", "SCRATCH", "BTN1", "BTN2", "BTN3", "BTN4", "BTN5", "BTN6",
      "BTN7", "SP KEY"},
     {P1Autoplay, P1NoteSpeedUp, P1NoteSpeedDown, P1Scratch, P1Btn1, P1Btn2, P1Btn3, P1Btn4, P1Btn5, P1Btn6, P1Btn7,
      P1SpKey},
     12},
    {"PLAYER2 KEYS",
     {"AUTOPLAY", "NOTESPEED UP", "NOTESPEED DOWN", "SCRATCH", "BTN1", "BTN2", "BTN3", "BTN4", "BTN5", "BTN6",
      "BTN7", "SP KEY"},
     {P2Autoplay, P2NoteSpeedUp, P2NoteSpeedDown, P2Scratch, P2Btn1, P2Btn2, P2Btn3, P2Btn4, P2Btn5, P2Btn6, P2Btn7,
      P2SpKey},
     12},
}};

namespace {

// Raw keys of edit mode, never bound. Numpad -, + and "." move and remove;
// page up and down and Delete or Backspace do the same on keyboards without
// a numpad. The page keys rather than the arrows, since arrows are common
// play and cursor bindings and the list does not use the page keys.
constexpr int kNumMinusKey = 74, kNumPlusKey = 78, kNumDotKey = 83;
constexpr int kPageUpKey = 201, kPageDownKey = 209, kDeleteKey = 211, kBackspaceKey = 14;
constexpr int kLastSlot = kBindingsPerAction - 1;
constexpr const char *kEditHelp = "[NUM - / PGUP] : MOVE UP\n[NUM + / PGDN] : MOVE DOWN\n[NUM . DEL BS] : UNASSIGN\n";

bool IsSlotUpKey(int c) { return c == kNumMinusKey || c == kPageUpKey; }
bool IsSlotDownKey(int c) { return c == kNumPlusKey || c == kPageDownKey; }
bool IsUnassignKey(int c) { return c == kNumDotKey || c == kDeleteKey || c == kBackspaceKey; }

// The help's last line names the first key bound to cancel, which ends editing.
std::string EndEditingHelp() {
  std::string name = "CANCEL";
  for (int32_t code : actionBindings[CursorCancel].codes)
    if (code != 0) {
      name = KeyName(code);
      break;
    }
  if (name.size() < 12) name.resize(12, ' ');
  return "[" + name + "] : END EDITING";
}

bool KeyDown(int code) { return (keyState[code] & 0x80) != 0; }
bool JoyDown(int j, int b) { return (joyState[j][b] & 0x80) != 0; }

// A code is seen from its press until its release.
void ForgetReleased() {
  KeyDefineState &k = keyDefine;
  for (int c = 1; c < kKeyCount; ++c)
    if (!KeyDown(c)) k.keySeen[c] = false;
  for (int j = 0; j < kMaxJoysticks; ++j)
    for (int b = 0; b < kJoystickItems; ++b)
      if (!JoyDown(j, b)) k.joySeen[j][b] = false;
  for (int m = 0; m < kMaxMidiDevices; ++m)
    for (int n = 0; n < kMidiItems; ++n)
      if (MidiInValue(m, n) == 0) k.midiSeen[m][n] = false;
}

// Everything held now counts as seen: the press that opened (or closed) edit
// mode is not bound.
void MarkHeld() {
  KeyDefineState &k = keyDefine;
  for (int c = 1; c < kKeyCount; ++c)
    if (KeyDown(c)) k.keySeen[c] = true;
  for (int j = 0; j < kMaxJoysticks; ++j)
    for (int b = 0; b < kJoystickItems; ++b)
      if (JoyDown(j, b)) k.joySeen[j][b] = true;
  for (int m = 0; m < kMaxMidiDevices; ++m)
    for (int n = 0; n < kMidiItems; ++n)
      if (MidiInValue(m, n) != 0) k.midiSeen[m][n] = true;
}

void RemoveSlot() {
  auto &codes = actionBindings[keyDefine.action].codes;
  std::copy(codes.begin() + keyDefine.slot + 1, codes.end(), codes.begin() + keyDefine.slot);
  codes[kLastSlot] = 0;
}

void ListTick() {
  KeyDefineState &k = keyDefine;
  const KeyPage &page = keyPages[k.page];
  int &cursor = k.cursor[k.page];
  if (ActionDown(CursorUp, false)) cursor = cursor == 0 ? page.count - 1 : cursor - 1;
  if (ActionDown(CursorDown, false)) cursor = cursor == page.count - 1 ? 0 : cursor + 1;
  if (ActionDown(CursorLeft, false)) k.page = k.page == 0 ? kKeyPages - 1 : k.page - 1;
  if (ActionDown(CursorRight, false)) k.page = k.page == kKeyPages - 1 ? 0 : k.page + 1;
  if (ActionDown(CursorSelect, false)) {
    const KeyPage &p = keyPages[k.page];
    const int c = std::min(k.cursor[k.page], p.count - 1);
    k.editing = true;
    k.action = p.actions[c];
    k.actionName = p.names[c];
    k.slot = 0;
    // Keys pressed in the list are not raw presses to bind, nor the other way
    // round: each mode starts with none waiting.
    DropUnseenPresses();
  }
}

void EditTick() {
  KeyDefineState &k = keyDefine;
  if (ActionDown(CursorCancel, false)) {
    k.editing = false;
    MarkHeld();
    DropUnseenPresses();
    return;
  }
  for (int c = 1; c < kKeyCount; ++c) {
    if (!KeyDown(c) || k.keySeen[c]) continue;
    k.keySeen[c] = true;
    if (IsSlotUpKey(c)) {
      k.slot = k.slot == 0 ? kLastSlot : k.slot - 1;
    } else if (IsSlotDownKey(c)) {
      k.slot = k.slot == kLastSlot ? 0 : k.slot + 1;
    } else if (IsUnassignKey(c)) {
      RemoveSlot();
    } else {
      BindCode(c, true);
    }
  }
  // One joystick input a frame, from the first joystick that has one.
  bool joystickTaken = false;
  for (int j = 0; j < joystickCount && j < kMaxJoysticks && !joystickTaken; ++j) {
    for (int b = 0; b < kJoystickItems; ++b) {
      if (!JoyDown(j, b) || k.joySeen[j][b]) continue;
      k.joySeen[j][b] = true;
      BindCode(JoystickCode(j + 1, b), false);
      joystickTaken = true;
      break;
    }
  }
  for (int m = 0; m < kMaxMidiDevices; ++m) {
    for (int n = 0; n < kMidiItems; ++n) {
      if (MidiInValue(m, n) == 0 || k.midiSeen[m][n]) continue;
      k.midiSeen[m][n] = true;
      BindCode(MidiCode(m, n), true);
    }
  }
}

void DrawTabs() {
  const KeyDefineState &k = keyDefine;
  for (int j = 0; j < kKeyPages; ++j)
    DrawGdiText(25 + 2 * (j - k.page), 200 + 16 * (j - k.page), keyPages[j].name, NormalColour());
  DrawChosen(25, 200, keyPages[k.page].name);
  DrawDivider();
}

}  // namespace

void BindCode(int code, bool advance) {
  KeyDefineState &k = keyDefine;
  auto &codes = actionBindings[k.action].codes;
  const auto found = std::find(codes.begin(), codes.end(), code);
  if (found != codes.end()) {
    k.slot = static_cast<int>(found - codes.begin());
    return;
  }
  int used = k.slot;
  if (codes[k.slot] == 0) {
    used = static_cast<int>(std::find(codes.begin(), codes.end(), 0) - codes.begin());
  }
  codes[used] = code;
  k.slot = advance ? std::min(used + 1, kLastSlot) : used;
}

std::string BindingList(int action) {
  std::string text;
  for (int32_t code : actionBindings[action].codes) {
    if (code == 0) break;
    text += KeyName(code) + " ";
  }
  return text;
}

bool KeyDefineTick() {
  ForgetReleased();
  if (!keyDefine.editing) {
    MarkHeld();
    if (ActionDown(CursorCancel, false)) return true;
    ListTick();
    return false;
  }
  EditTick();
  return false;
}

void KeyDefineDraw() {
  const KeyDefineState &k = keyDefine;
  DrawConfigHeader();
  DrawTabs();
  if (!k.editing) {
    const KeyPage &page = keyPages[k.page];
    DrawText(170, 95, std::string("Define Keys ... ") + page.name, 7);
    for (int i = 0; i < page.count; ++i) {
      if (i == k.cursor[k.page]) DrawCursorBar(24, 6 + i);
      DrawMenuLine(24, 6 + i, page.names[i], i == k.cursor[k.page]);
      DrawMenuLine(42, 6 + i, BindingList(page.actions[i]), false);
    }
    return;
  }
  DrawText(170, 95, std::string("Define Keys ... ") + k.actionName, 7);
  DrawText(430, 412, kEditHelp + EndEditingHelp(), 2);
  const auto &codes = actionBindings[k.action].codes;
  DrawCursorBar(26, 8 + k.slot);
  for (int s = 0; s < kBindingsPerAction; ++s)
    DrawMenuLine(26, 8 + s, codes[s] ? KeyName(codes[s]) : "NOT ASSIGNED", s == k.slot);
}
