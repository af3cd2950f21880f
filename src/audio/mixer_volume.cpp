// The mixer controls: kvo's own output stage (master volume, bass, treble),
// each 0 to 65535, handled in percentages. The system's volume is never
// touched.
#include "audio/audio.h"
#include "audio/audio_local.h"

int keptVolumePercent = 100, keptBassPercent = 50, keptTreblePercent = 50;
int mixerVolumePercent = 100, mixerBassPercent = 50, mixerTreblePercent = 50;

namespace {
bool mixerReady = false;
// Start flat: full volume, bass and treble at 50 percent.
int32_t controlValue[3] = {kMixerMax, kMixerMax / 2, kMixerMax / 2};
bool ValidControl(int c) { return c >= MIXER_VOLUME && c <= MIXER_TREBLE; }
}  // namespace

void ApplyOutputStage() {
  MixerSetOutputStage(controlValue[MIXER_VOLUME], controlValue[MIXER_BASS], controlValue[MIXER_TREBLE]);
}

int OpenMixer() {
  mixerReady = true;
  return 1;
}

void CloseMixer() { mixerReady = false; }

int GetMixerPercent(int control) {
  if (!mixerReady || !ValidControl(control)) return 0;
  const int64_t range = kMixerMax - kMixerMin;
  return static_cast<int>(((controlValue[control] - kMixerMin) * 100 + range / 2) / range);
}

int SetMixerPercent(int control, int percent) {
  if (!mixerReady || !ValidControl(control)) return 0;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  controlValue[control] = static_cast<int32_t>(kMixerMin + int64_t{kMixerMax - kMixerMin} * percent / 100);
  ApplyOutputStage();
  return 1;
}

int32_t GetMixerValue(int control) { return ValidControl(control) ? controlValue[control] : 0; }

void KeepMixerPercents() {
  keptVolumePercent = GetMixerPercent(MIXER_VOLUME);
  keptBassPercent = GetMixerPercent(MIXER_BASS);
  keptTreblePercent = GetMixerPercent(MIXER_TREBLE);
  mixerVolumePercent = keptVolumePercent;
  mixerBassPercent = 50;
  mixerTreblePercent = 50;
  SetMixerPercent(MIXER_BASS, 50);
  SetMixerPercent(MIXER_TREBLE, 50);
}

void RestoreMixerPercents() {
  SetMixerPercent(MIXER_VOLUME, keptVolumePercent);
  SetMixerPercent(MIXER_BASS, keptBassPercent);
  SetMixerPercent(MIXER_TREBLE, keptTreblePercent);
}
