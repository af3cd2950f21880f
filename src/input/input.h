// Input subsystem: devices, the per-device state tables, the action bindings
// and press detection. Every screen asks for input by action through
// ActionDown; raw codes are read only by the key-definition screen.
#pragma once
#include <array>
#include <cstdint>

#include "input/default_bindings.h"

// The 48 input actions. The binding table `actionBindings` (48 actions x 10
// codes plus the index of the binding that matched last) and DefaultBindings
// live in input/default_bindings.h.
enum ActionId : int {
  CursorLeft = 0,
  CursorRight = 1,
  CursorUp = 2,
  CursorDown = 3,
  CursorPgUp = 4,
  CursorPgDn = 5,
  CursorSelect = 6,
  CursorCancel = 7,
  Jukebox = 8,
  Spare9 = 9,
  SelectPlayer = 10,
  SelectMode = 11,
  SelectNotes = 12,
  SelectView = 13,
  Pause = 14,
  VolumeUp = 15,
  VolumeDown = 16,
  ToneUp = 17,
  ToneDown = 18,
  EffectUp = 19,
  EffectDown = 20,
  TempoUp = 21,
  TempoDown = 22,
  P1Autoplay = 23,
  P2Autoplay = 24,
  P1NoteSpeedUp = 25,
  P1NoteSpeedDown = 26,
  P2NoteSpeedUp = 27,
  P2NoteSpeedDown = 28,
  P1Scratch = 29,
  P1Btn1 = 30, P1Btn2, P1Btn3, P1Btn4, P1Btn5, P1Btn6, P1Btn7,
  P2Scratch = 37,
  P2Btn1 = 38, P2Btn2, P2Btn3, P2Btn4, P2Btn5, P2Btn6, P2Btn7,
  P1SpKey = 45,
  P2SpKey = 46,
  Console = 47,
};

// Code space: 0 no binding; 1-255 keyboard scan codes; 256-471 joystick items;
// 512-2559 MIDI items. Codes 472-511 and negative codes never count as pressed.
constexpr int kKeyCount = 256;
constexpr int kMaxJoysticks = 6;
constexpr int kJoystickItems = 36;  // 0-31 buttons, 32 up, 33 down, 34 left, 35 right
constexpr int kJoystickButtons = 32;
constexpr int kMaxMidiDevices = 8;
constexpr int kMidiItems = 256;     // 0-127 notes, 253-255 pedals
constexpr int kFirstJoystickCode = 256;
constexpr int kLastJoystickCode = kFirstJoystickCode + kMaxJoysticks * kJoystickItems - 1;  // 471
constexpr int kFirstMidiCode = 512;
constexpr int kLastMidiCode = kFirstMidiCode + kMaxMidiDevices * kMidiItems - 1;  // 2559
constexpr int kLatchCount = 4096;
constexpr int kJoystickUp = 32, kJoystickDown = 33, kJoystickLeft = 34, kJoystickRight = 35;
constexpr int kMidiLeftPedal = 253, kMidiMiddlePedal = 254, kMidiRightPedal = 255;
// X/Y deflections beyond this (in -32768..32768) count as a direction.
constexpr int kJoystickThreshold = 15000;

// Joystick j is 1-6, item b 0-35.
constexpr int JoystickCode(int j, int b) { return kFirstJoystickCode + kJoystickItems * (j - 1) + b; }
// MIDI device d is 0-7, item k 0-255.
constexpr int MidiCode(int d, int k) { return kFirstMidiCode + kMidiItems * d + k; }

// State tables. A keyboard or joystick item is pressed when bit 7 is set.
// The MIDI table is written by the MIDI receiving thread (see
// platform/input.h, MidiInValue); a MIDI item is pressed while not 0.
extern std::array<uint8_t, kKeyCount> keyState;
extern std::array<std::array<uint8_t, kJoystickItems>, kMaxJoysticks> joyState;
// 1 while a press of that code has already been reported, per code.
extern std::array<int32_t, kLatchCount> latch;

extern bool inputActive;       // OpenInput succeeded and CloseInput not yet called
extern bool inputAcquired;     // last AcquireInput state
extern bool joysticksPresent;  // at least one joystick was opened
extern bool midiOpened;        // at least one MIDI device is receiving
extern int joystickCount;      // 0-6, in the order the system reports them
extern int midiDeviceCount;    // 0-8

// Opens the keyboard (1 on success, 0 when there is none), up to six
// joysticks and up to eight MIDI input devices. Called at start-up; calling
// it again picks up devices plugged in since.
bool OpenInput();
// Closes MIDI, releases every device; input becomes inactive. Called at shutdown.
void CloseInput();
// Acquires (on) or gives up (off) every device and focuses the window. Called
// on activation changes.
void AcquireInput(bool on);
// Refreshes the keyboard and joystick tables; MIDI arrives by itself. Called
// once per frame by the screens; does nothing while the application or input
// is inactive.
void PollInput();
// Whether an action is pressed. Without `held` only a new press counts: the
// first pressed binding decides, and reports once until it is released. A new
// press is kept until a query without `held` reports it, however short it was
// and however many polls came since, so a screen that asks now and then still
// sees each tap once; with `held` the key counts as it is at the last poll.
bool ActionDown(int action, bool held);
// A new press of the action (taken, as ActionDown without `held`) or the action
// held. For keys that a screen reads only when its repeat window opens: a tap
// that came and went while the window was shut still counts, once.
bool ActionPressedOrHeld(int action);
// Presses or releases the codes of the action's bindings up to the first empty
// one, as if the devices had reported them. Used by autoplay and replays.
void ForceAction(int action, bool pressed);
// Sets the latch of all ten binding codes of the action.
void SetActionLatch(int action, int32_t value);
// Index 0-9 of the binding of the action that matched last.
int LastBinding(int action);
// The moment (timeGetTime milliseconds) of the press of the binding that
// matched last, as the device reported it: between the last two polls for a
// press first seen by the last one. The play judges a lane press there.
uint32_t ActionPressTime(int action);
// The same for one code.
uint32_t CodePressTime(int code);
// The character of the first pressed key (digits, letters, backspace 8), or
// 0; with `reset` each press gives its character only once. Used by name entry.
int ReadTypedChar(bool reset);
// Calls `show` (the caller's prompt, drawn and presented; gfx/gfx.h has
// ShowPressAnyKey) and waits (without handling window messages) until a key
// is down; returns its scan code. Without a keyboard (input not active) it
// returns 0 at once. Used after loading errors. Input itself never draws.
int WaitAnyKey(void (*show)());

// Whether a code counts as pressed in the state tables (false for 0, negative
// codes, 472-511 and codes beyond the MIDI range). The key-definition screen
// reads raw presses through this.
bool CodePressed(int code);
// Whether a poll saw a new press of the code (a down edge, even one whose
// release and press both fell between polls) that nothing has taken yet;
// ActionDown without `held` and ConsumeNewPress take it.
bool CodeNewlyPressed(int code);
void ConsumeNewPress(int code);
// Forgets every new press not taken yet. Called when one screen hands over to
// another, so that a key pressed where it meant nothing never acts on the next.
void DropUnseenPresses();
// Clears the state tables, the latches and the flags (tests, a fresh start).
void ResetInputState();
