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
// A key that went down since the last read reads as down once even when it
// was released again before the read (see input_presses.h).
bool InputOpenKeyboard();
void InputCloseKeyboard();
bool InputAcquireKeyboard(bool on);
// Pumps the system's events (never dispatching window messages) and fills
// `state`: bit 7 set for every key that is down, bit 0 too for a key that went
// down since the last read.
InputReadResult InputReadKeyboard(std::array<uint8_t, 256> &state);
// The moment (timeGetTime milliseconds) of the key's latest down edge seen by
// the reads so far; for a key that went down by itself, as far as the backend
// knows it.
uint32_t InputKeyPressTime(int scanCode);

// Joysticks, indexed 0 to count-1 in the order the system reports them.
struct JoystickReading {
  std::array<uint8_t, 32> buttons{};  // bit 7 set while down, bit 0 for a new press
  int32_t x = 0, y = 0;               // -32768 (left, up) to 32768 (right, down)
};
// Opens up to `maxCount` joysticks attached now; returns how many opened.
int InputOpenJoysticks(int maxCount);
void InputCloseJoysticks();
bool InputAcquireJoystick(int index, bool on);
// Buttons that went down since the last read of that joystick read as down.
InputReadResult InputReadJoystick(int index, JoystickReading &reading);
// The name the system gives an open joystick; "" for an index not open.
const char *InputJoystickName(int index);
// The moment of the button's latest down edge seen by the reads so far.
uint32_t InputJoystickPressTime(int index, int button);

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
// A note on or a pedal going from 0 to pressed is also latched with its
// moment of arrival, for the game thread to take once per poll.
void MidiInShortMessage(int device, uint8_t status, uint8_t data1, uint8_t data2);
// Moves the latched presses into `pressed` (1 for an item pressed since the
// last take, device-major) and clears them. Called by the game thread.
void MidiInTakePresses(std::array<uint8_t, kMidiInDevices * kMidiInItems> &pressed);
// The moment of the item's latest press.
uint32_t MidiInPressTime(int device, int item);
