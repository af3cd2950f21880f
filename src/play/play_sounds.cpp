// Key sounds and background sounds of a play: each start rewinds (or seeks
// into) its slot and sets the volume of its kind.
#include <algorithm>

#include "audio/audio.h"
#include "chart/chart.h"
#include "play/play.h"

void TriggerSound(int number, int isKey) { TriggerSoundFrom(number, 0.0, isKey); }

void TriggerChartSound(const Chart &chart, int value, int isKey) {
  const KeySoundStart k = KeySoundOf(chart, value);
  TriggerSoundFrom(k.slot, k.offsetMs, isKey);
}

void TriggerSoundFrom(int number, double offsetMs, int isKey) {
  if (number < 0 || number >= kKeySoundSlots) return;
  SoundSlot &slot = soundSlots[number];
  if (!slot.buffer) return;
  StopSound(number);
  if (offsetMs > 0.0) {
    // A continued note past the end of its file has nothing left to play.
    if (!SeekSound(number, offsetMs)) return;
  } else {
    RewindSound(number);
  }
  slot.playField = (slot.playField & ~kSlotKeySoundMark) | (isKey ? kSlotKeySoundMark : 0);
  SetSoundVolume(number, std::min(isKey ? keySoundVolume : backgroundSoundVolume, 0));
  PlaySound(number, 0);
  if (playObserver.sound) playObserver.sound(number, isKey);
}
