// Scripted input devices: the state the test set is what the game reads.
#include "platform/headless/input_headless.h"

#include <array>
#include <cstddef>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/input_presses.h"

namespace {
struct ScheduledKey {
  uint32_t atMs;
  int scanCode;
  bool down;
};

struct HeadlessJoystick {
  JoystickReading reading;
  bool lose = false;
  bool acquired = false;
};

// Everything the scripted devices hold; HeadlessResetInput starts them afresh.
struct HeadlessDevices {
  std::array<uint8_t, 256> keys{};
  PressLatch<256> keyPresses;
  std::array<PressLatch<32>, 6> buttonPresses;
  std::vector<ScheduledKey> schedule;
  bool keyboardPresent = true;
  bool keyboardOpen = false;
  bool keyboardAcquired = false;
  bool loseKeyboard = false;
  uint64_t keyboardReads = 0;

  int joysticksAttached = 0;
  int joysticksOpen = 0;
  std::array<HeadlessJoystick, 6> joysticks{};

  int midiAttached = 0;
  int midiOpen = 0;
};

HeadlessDevices dev;

bool ValidKey(int scanCode) { return scanCode >= 0 && scanCode < 256; }
bool ValidJoystick(int index) { return index >= 0 && index < 6; }

void SetKey(int scanCode, bool down, uint32_t atMs) {
  if (down && !(dev.keys[scanCode] & 0x80)) dev.keyPresses.Down(scanCode, atMs);
  dev.keys[scanCode] = down ? 0x80 : 0;
}

// Scheduled events due by now apply in order, each at its own moment, as a
// real device's events between two polls would.
void ApplySchedule() {
  const uint32_t now = HeadlessClockNow();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < dev.schedule.size(); ++i) {
    const ScheduledKey &e = dev.schedule[i];
    if (static_cast<int32_t>(now - e.atMs) >= 0) {
      SetKey(e.scanCode, e.down, e.atMs);
    } else {
      dev.schedule[kept++] = e;
    }
  }
  dev.schedule.resize(kept);
}
}  // namespace

void HeadlessKeyDown(int scanCode) {
  if (ValidKey(scanCode)) SetKey(scanCode, true, HeadlessClockNow());
}
void HeadlessKeyUp(int scanCode) {
  if (ValidKey(scanCode)) SetKey(scanCode, false, HeadlessClockNow());
}
void HeadlessReleaseAllKeys() { dev.keys.fill(0); }
void HeadlessScheduleKey(uint32_t atMs, int scanCode, bool down) {
  if (ValidKey(scanCode)) dev.schedule.push_back({atMs, scanCode, down});
}
void HeadlessSetKeyboardPresent(bool present) { dev.keyboardPresent = present; }
void HeadlessLoseKeyboard() { dev.loseKeyboard = true; }
uint64_t HeadlessKeyboardReads() { return dev.keyboardReads; }

void HeadlessSetJoystickCount(int count) { dev.joysticksAttached = count < 0 ? 0 : (count > 6 ? 6 : count); }
void HeadlessSetJoystickButton(int index, int button, bool down) {
  if (!ValidJoystick(index) || button < 0 || button >= 32) return;
  uint8_t &b = dev.joysticks[index].reading.buttons[button];
  if (down && !(b & 0x80)) dev.buttonPresses[index].Down(button, HeadlessClockNow());
  b = down ? 0x80 : 0;
}
void HeadlessSetJoystickAxes(int index, int32_t x, int32_t y) {
  if (!ValidJoystick(index)) return;
  dev.joysticks[index].reading.x = x;
  dev.joysticks[index].reading.y = y;
}
void HeadlessLoseJoystick(int index) {
  if (ValidJoystick(index)) dev.joysticks[index].lose = true;
}

void HeadlessSetMidiDeviceCount(int count) { dev.midiAttached = count < 0 ? 0 : (count > 8 ? 8 : count); }
int HeadlessMidiOpenCount() { return dev.midiOpen; }
void HeadlessMidiBytes(int device, uint8_t status, uint8_t data1, uint8_t data2) {
  if (device >= 0 && device < dev.midiOpen) MidiInShortMessage(device, status, data1, data2);
}

void HeadlessResetInput() { dev = HeadlessDevices{}; }

bool InputOpenKeyboard() {
  dev.keyboardOpen = dev.keyboardPresent;
  dev.keyboardAcquired = false;
  return dev.keyboardOpen;
}
void InputCloseKeyboard() { dev.keyboardOpen = dev.keyboardAcquired = false; }
bool InputAcquireKeyboard(bool on) {
  if (!dev.keyboardOpen) return false;
  dev.keyboardAcquired = on;
  return true;
}
InputReadResult InputReadKeyboard(std::array<uint8_t, 256> &state) {
  ++dev.keyboardReads;
  if (!dev.keyboardOpen || !dev.keyboardAcquired) return InputReadResult::Failed;
  if (dev.loseKeyboard) {
    dev.loseKeyboard = false;
    dev.keyboardAcquired = false;
    return InputReadResult::Lost;
  }
  ApplySchedule();
  state = dev.keys;
  dev.keyPresses.TakeInto(state);
  return InputReadResult::Ok;
}

uint32_t InputKeyPressTime(int scanCode) { return ValidKey(scanCode) ? dev.keyPresses.DownAt(scanCode) : 0; }

int InputOpenJoysticks(int maxCount) {
  dev.joysticksOpen = dev.joysticksAttached < maxCount ? dev.joysticksAttached : maxCount;
  for (int i = 0; i < 6; ++i) dev.joysticks[i].acquired = i < dev.joysticksOpen;
  return dev.joysticksOpen;
}
void InputCloseJoysticks() {
  dev.joysticksOpen = 0;
  for (auto &j : dev.joysticks) j.acquired = false;
}
bool InputAcquireJoystick(int index, bool on) {
  if (index < 0 || index >= dev.joysticksOpen) return false;
  dev.joysticks[index].acquired = on;
  return true;
}
InputReadResult InputReadJoystick(int index, JoystickReading &reading) {
  if (index < 0 || index >= dev.joysticksOpen || !dev.joysticks[index].acquired)
    return InputReadResult::Failed;
  if (dev.joysticks[index].lose) {
    dev.joysticks[index].lose = false;
    dev.joysticks[index].acquired = false;
    return InputReadResult::Lost;
  }
  reading = dev.joysticks[index].reading;
  dev.buttonPresses[index].TakeInto(reading.buttons);
  return InputReadResult::Ok;
}

const char *InputJoystickName(int index) {
  static const char *const kNames[6] = {"Headless Pad 1", "Headless Pad 2", "Headless Pad 3",
                                        "Headless Pad 4", "Headless Pad 5", "Headless Pad 6"};
  return index >= 0 && index < dev.joysticksOpen ? kNames[index] : "";
}

uint32_t InputJoystickPressTime(int index, int button) {
  return ValidJoystick(index) ? dev.buttonPresses[index].DownAt(button) : 0;
}

int MidiInOpenDevices(int maxCount) {
  dev.midiOpen = dev.midiAttached < maxCount ? dev.midiAttached : maxCount;
  return dev.midiOpen;
}
void MidiInCloseDevices() { dev.midiOpen = 0; }
