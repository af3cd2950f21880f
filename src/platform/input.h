// Input service: the keyboard, joysticks and MIDI input devices of the
// machine, reduced to what the input subsystem reads each frame. Keyboard
// keys are numbered in the scan-code numbering of the bindings (1-255,
// extended keys at 128 + their base code), untranslated and unrepeated.
#pragma once
#include <array>
#include <cstdint>

enum class InputReadResult : uint8_t {
  Ok,      // the state was read
  Lost,    // the device lost its input; acquire it again and skip this read
  Failed,  // not acquired, gone, or another error; skip this read
};

// Keyboard. Open returns 0 when the machine has no keyboard to read.
bool InputOpenKeyboard();
void InputCloseKeyboard();
bool InputAcquireKeyboard(bool on);
// Pumps the system's events (never dispatching window messages) and fills
// `state`: bit 7 set for every key that is down.
InputReadResult InputReadKeyboard(std::array<uint8_t, 256> &state);

// Joysticks, indexed 0 to count-1 in the order the system reports them.
struct JoystickReading {
  std::array<uint8_t, 32> buttons{};  // bit 7 set while down
  int32_t x = 0, y = 0;               // -32768 (left, up) to 32768 (right, down)
};
// Opens up to `maxCount` joysticks attached now; returns how many opened.
int InputOpenJoysticks(int maxCount);
void InputCloseJoysticks();
bool InputAcquireJoystick(int index, bool on);
InputReadResult InputReadJoystick(int index, JoystickReading &reading);
// The name the system gives an open joystick; "" for an index not open.
const char *InputJoystickName(int index);

// MIDI input devices. Open starts receiving from up to `maxCount` devices on a
// thread of the backend's own and returns how many opened; Close stops that
// thread before it returns. Received messages go to MidiInShortMessage.
int MidiInOpenDevices(int maxCount);
void MidiInCloseDevices();

// The MIDI state table (8 devices x 256 items), written by the receiving
// thread and read by the game thread without a lock.
constexpr int kMidiInDevices = 8;
constexpr int kMidiInItems = 256;
uint8_t MidiInValue(int device, int item);
void MidiInSetValue(int device, int item, uint8_t value);
void MidiInClearState();
// Applies one short MIDI message of any channel from `device`: note off sets
// the note's item to 0, note on to the velocity (0 releases), controllers 67,
// 66 and 64 set items 253, 254 and 255 to the controller value.
void MidiInShortMessage(int device, uint8_t status, uint8_t data1, uint8_t data2);
