// The MIDI state table shared by the receiving thread and the game thread.
// Single bytes, each atomic, so a reader never needs a lock; relaxed order is
// enough because no byte guards any other data.
#include <atomic>

#include "platform/clock.h"
#include "platform/input.h"

namespace {
// The table of every device's notes and pedals.
struct MidiInState {
  std::array<std::atomic<uint8_t>, kMidiInDevices * kMidiInItems> midiTable{};
  // Presses since the game thread last took them, and when each came.
  std::array<std::atomic<uint8_t>, kMidiInDevices * kMidiInItems> midiPressed{};
  std::array<std::atomic<uint32_t>, kMidiInDevices * kMidiInItems> midiPressTime{};
};

MidiInState midiIn;

bool InRange(int device, int item) {
  return device >= 0 && device < kMidiInDevices && item >= 0 && item < kMidiInItems;
}
}  // namespace

uint8_t MidiInValue(int device, int item) {
  if (!InRange(device, item)) return 0;
  return midiIn.midiTable[device * kMidiInItems + item].load(std::memory_order_relaxed);
}

void MidiInSetValue(int device, int item, uint8_t value) {
  if (!InRange(device, item)) return;
  midiIn.midiTable[device * kMidiInItems + item].store(value, std::memory_order_relaxed);
}

void MidiInClearState() {
  for (auto &v : midiIn.midiTable) v.store(0, std::memory_order_relaxed);
  for (auto &v : midiIn.midiPressed) v.store(0, std::memory_order_relaxed);
  for (auto &v : midiIn.midiPressTime) v.store(0, std::memory_order_relaxed);
}

void MidiInTakePresses(std::array<uint8_t, kMidiInDevices * kMidiInItems> &pressed) {
  for (size_t i = 0; i < pressed.size(); ++i)
    pressed[i] = midiIn.midiPressed[i].exchange(0, std::memory_order_acquire);
}

uint32_t MidiInPressTime(int device, int item) {
  if (!InRange(device, item)) return 0;
  return midiIn.midiPressTime[device * kMidiInItems + item].load(std::memory_order_relaxed);
}

namespace {
// A value that a device sent: a press (0 to not 0) is also latched.
void Receive(int device, int item, uint8_t value) {
  if (!InRange(device, item)) return;
  const int i = device * kMidiInItems + item;
  const uint8_t before = midiIn.midiTable[i].exchange(value, std::memory_order_relaxed);
  if (before == 0 && value != 0) {
    midiIn.midiPressTime[i].store(timeGetTime(), std::memory_order_relaxed);
    midiIn.midiPressed[i].store(1, std::memory_order_release);
  }
}
}  // namespace

void MidiInShortMessage(int device, uint8_t status, uint8_t data1, uint8_t data2) {
  const uint8_t note = data1 & 0x7f;
  const uint8_t value = data2 & 0x7f;
  switch (status & 0xf0) {
    case 0x80:
      Receive(device, note, 0);
      break;
    case 0x90:
      Receive(device, note, value);
      break;
    case 0xb0:
      // Soft, sostenuto and sustain pedals.
      if (note == 67) Receive(device, 253, value);
      else if (note == 66) Receive(device, 254, value);
      else if (note == 64) Receive(device, 255, value);
      break;
    default:
      break;
  }
}
