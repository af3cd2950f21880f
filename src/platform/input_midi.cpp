// The MIDI state table shared by the receiving thread and the game thread.
// Single bytes, each atomic, so a reader never needs a lock; relaxed order is
// enough because no byte guards any other data.
#include <atomic>

#include "platform/input.h"

namespace {
std::array<std::atomic<uint8_t>, kMidiInDevices * kMidiInItems> midiTable{};

bool InRange(int device, int item) {
  return device >= 0 && device < kMidiInDevices && item >= 0 && item < kMidiInItems;
}
}  // namespace

uint8_t MidiInValue(int device, int item) {
  if (!InRange(device, item)) return 0;
  return midiTable[device * kMidiInItems + item].load(std::memory_order_relaxed);
}

void MidiInSetValue(int device, int item, uint8_t value) {
  if (!InRange(device, item)) return;
  midiTable[device * kMidiInItems + item].store(value, std::memory_order_relaxed);
}

void MidiInClearState() {
  for (auto &v : midiTable) v.store(0, std::memory_order_relaxed);
}

void MidiInShortMessage(int device, uint8_t status, uint8_t data1, uint8_t data2) {
  const uint8_t note = data1 & 0x7f;
  const uint8_t value = data2 & 0x7f;
  switch (status & 0xf0) {
    case 0x80:
      MidiInSetValue(device, note, 0);
      break;
    case 0x90:
      MidiInSetValue(device, note, value);
      break;
    case 0xb0:
      // Soft, sostenuto and sustain pedals.
      if (note == 67) MidiInSetValue(device, 253, value);
      else if (note == 66) MidiInSetValue(device, 254, value);
      else if (note == 64) MidiInSetValue(device, 255, value);
      break;
    default:
      break;
  }
}
