// Controls of the headless input backend: tests press keys, move joysticks
// and send MIDI bytes here, and the game reads them through platform/input.h.
#pragma once
#include <cstdint>

// Keyboard (scan codes 0-255). Keys pressed here show at the next read.
void HeadlessKeyDown(int scanCode);
void HeadlessKeyUp(int scanCode);
void HeadlessReleaseAllKeys();
// Presses (down) or releases a key at the first keyboard read at or after
// `atMs` on the manual clock. Events apply in the order they were added.
void HeadlessScheduleKey(uint32_t atMs, int scanCode, bool down);
// Whether the machine has a keyboard (default true); takes effect at open.
void HeadlessSetKeyboardPresent(bool present);
// The next keyboard read reports lost input (once).
void HeadlessLoseKeyboard();
uint64_t HeadlessKeyboardReads();

// Joysticks, index 0 to 5. How many are attached (default 0) takes effect at
// the next open.
void HeadlessSetJoystickCount(int count);
void HeadlessSetJoystickButton(int index, int button, bool down);
void HeadlessSetJoystickAxes(int index, int32_t x, int32_t y);
// The next read of that joystick reports lost input (once).
void HeadlessLoseJoystick(int index);

// MIDI input devices (default 0) take effect at the next open. Bytes sent to
// an open device are decoded as the receiving thread would.
void HeadlessSetMidiDeviceCount(int count);
int HeadlessMidiOpenCount();
void HeadlessMidiBytes(int device, uint8_t status, uint8_t data1, uint8_t data2);

// Back to no devices pressed, one keyboard, no joysticks, no MIDI devices.
void HeadlessResetInput();
