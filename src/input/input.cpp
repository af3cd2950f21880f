// Devices and state tables: opening and closing the devices, acquiring them,
// and the per-frame poll that fills the keyboard and joystick tables.
#include "input/input.h"

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/window.h"

std::array<uint8_t, kKeyCount> keyState{};
std::array<std::array<uint8_t, kJoystickItems>, kMaxJoysticks> joyState{};
std::array<int32_t, kLatchCount> latch{};

bool inputActive = false;
bool inputAcquired = false;
bool joysticksPresent = false;
bool midiOpened = false;
int joystickCount = 0;
int midiDeviceCount = 0;

namespace {
bool keyboardOpen = false;
// MIDI presses taken at the last poll: a note that came and went between two
// polls still counts as pressed once.
std::array<uint8_t, kMidiInDevices * kMidiInItems> midiPressed{};
// The moments of the last two polls: a new press happened between them.
uint32_t pollTime = 0, previousPollTime = 0;
// 1 for a code whose press a poll saw and no query has reported yet. Kept
// across polls, so a screen that asks for a key only now and then (a repeat
// window, a gate) still gets a tap that came and went in between.
std::array<uint8_t, kLatchCount> unseenPress{};

bool InLatchTable(int code) { return code >= 0 && code < kLatchCount; }

void OpenMidi() {
  MidiInCloseDevices();
  MidiInClearState();
  midiDeviceCount = MidiInOpenDevices(kMaxMidiDevices);
  midiOpened = midiDeviceCount > 0;
}

void CloseDevices() {
  MidiInCloseDevices();
  midiOpened = false;
  midiDeviceCount = 0;
  InputCloseJoysticks();
  joystickCount = 0;
  joysticksPresent = false;
  if (keyboardOpen) InputCloseKeyboard();
  keyboardOpen = false;
}

// Fills the joystick's items from one reading: 32 buttons, then the four
// directions from the X and Y deflections.
void StoreJoystick(int index, const JoystickReading &r) {
  auto &items = joyState[index];
  for (int b = 0; b < kJoystickButtons; ++b) items[b] = r.buttons[b];  // with the new-press bit
  items[kJoystickLeft] = r.x < -kJoystickThreshold ? 0x80 : 0;
  items[kJoystickRight] = r.x > kJoystickThreshold ? 0x80 : 0;
  items[kJoystickUp] = r.y < -kJoystickThreshold ? 0x80 : 0;
  items[kJoystickDown] = r.y > kJoystickThreshold ? 0x80 : 0;
}
}  // namespace

bool OpenInput() {
  latch.fill(0);
  unseenPress.fill(0);
  CloseDevices();
  inputActive = false;

  if (!InputOpenKeyboard()) return false;
  keyboardOpen = true;

  joystickCount = InputOpenJoysticks(kMaxJoysticks);
  for (int j = 0; j < joystickCount; ++j) InputAcquireJoystick(j, true);

  InputAcquireKeyboard(true);
  inputAcquired = true;
  joysticksPresent = joystickCount > 0;
  OpenMidi();
  inputActive = true;
  return true;
}

void CloseInput() {
  if (keyboardOpen) InputAcquireKeyboard(false);
  for (int j = 0; j < joystickCount; ++j) InputAcquireJoystick(j, false);
  CloseDevices();
  inputAcquired = false;
  inputActive = false;
}

void AcquireInput(bool on) {
  if (keyboardOpen) InputAcquireKeyboard(on);
  for (int j = 0; j < joystickCount; ++j) InputAcquireJoystick(j, on);
  if (on) FocusMainWindow();
  inputAcquired = on;
}

void PollInput() {
  if (!appActive || !inputActive) return;
  previousPollTime = pollTime;
  pollTime = timeGetTime();
  MidiInTakePresses(midiPressed);
  for (int n = 0; n < kMaxMidiDevices * kMidiItems; ++n)
    if (midiPressed[n]) unseenPress[kFirstMidiCode + n] = 1;

  // A lost device is acquired again and this poll's data is skipped.
  switch (InputReadKeyboard(keyState)) {
    case InputReadResult::Ok:
      break;
    case InputReadResult::Lost:
      InputAcquireKeyboard(true);
      return;
    case InputReadResult::Failed:
      return;
  }
  for (int code = 1; code < kKeyCount; ++code)
    if (keyState[code] & 0x01) unseenPress[code] = 1;
  if (!joysticksPresent) return;
  for (int j = 0; j < joystickCount; ++j) {
    JoystickReading reading;
    switch (InputReadJoystick(j, reading)) {
      case InputReadResult::Ok:
        StoreJoystick(j, reading);
        for (int b = 0; b < kJoystickButtons; ++b)
          if (joyState[j][b] & 0x01) unseenPress[JoystickCode(j + 1, b)] = 1;
        break;
      case InputReadResult::Lost:
        InputAcquireJoystick(j, true);
        return;
      case InputReadResult::Failed:
        return;
    }
  }
}

bool CodePressed(int code) {
  if (code >= 1 && code < kKeyCount) return (keyState[code] & 0x80) != 0;
  if (code >= kFirstJoystickCode && code <= kLastJoystickCode) {
    const int n = code - kFirstJoystickCode;
    return (joyState[n / kJoystickItems][n % kJoystickItems] & 0x80) != 0;
  }
  if (code >= kFirstMidiCode && code <= kLastMidiCode) {
    const int n = code - kFirstMidiCode;
    return MidiInValue(n / kMidiItems, n % kMidiItems) != 0 || midiPressed[n];
  }
  return false;
}

bool CodeNewlyPressed(int code) {
  if (InLatchTable(code) && unseenPress[code]) return true;
  if (code >= 1 && code < kKeyCount) return (keyState[code] & 0x01) != 0;
  if (code >= kFirstJoystickCode && code <= kLastJoystickCode) {
    const int n = code - kFirstJoystickCode;
    return (joyState[n / kJoystickItems][n % kJoystickItems] & 0x01) != 0;
  }
  if (code >= kFirstMidiCode && code <= kLastMidiCode) return midiPressed[code - kFirstMidiCode] != 0;
  return false;
}

void ConsumeNewPress(int code) {
  if (InLatchTable(code)) unseenPress[code] = 0;
  if (code >= 1 && code < kKeyCount) {
    keyState[code] &= 0xFE;
  } else if (code >= kFirstJoystickCode && code <= kLastJoystickCode) {
    const int n = code - kFirstJoystickCode;
    joyState[n / kJoystickItems][n % kJoystickItems] &= 0xFE;
  } else if (code >= kFirstMidiCode && code <= kLastMidiCode) {
    midiPressed[code - kFirstMidiCode] = 0;
  }
}

void DropUnseenPresses() { unseenPress.fill(0); }

uint32_t CodePressTime(int code) {
  uint32_t at = pollTime;
  if (code >= 1 && code < kKeyCount) {
    at = InputKeyPressTime(code);
  } else if (code >= kFirstJoystickCode && code <= kLastJoystickCode) {
    const int n = code - kFirstJoystickCode;
    if (n % kJoystickItems < kJoystickButtons) at = InputJoystickPressTime(n / kJoystickItems, n % kJoystickItems);
  } else if (code >= kFirstMidiCode && code <= kLastMidiCode) {
    const int n = code - kFirstMidiCode;
    at = MidiInPressTime(n / kMidiItems, n % kMidiItems);
  }
  // A press first seen by this poll happened since the one before; without a
  // moment in that span (a forced press, a device that gave none) it counts
  // at the poll that saw it.
  if (static_cast<int32_t>(at - previousPollTime) < 0 || static_cast<int32_t>(at - pollTime) > 0) at = pollTime;
  return at;
}

void ResetInputState() {
  CloseInput();
  keyState.fill(0);
  for (auto &j : joyState) j.fill(0);
  latch.fill(0);
  MidiInClearState();
  midiPressed.fill(0);
  unseenPress.fill(0);
  pollTime = previousPollTime = 0;
}
