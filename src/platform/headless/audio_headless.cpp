// Headless sound output: opens instantly and mixes only when a test pulls.
#include "platform/headless/audio_headless.h"

#include <cstring>
#include <string>

#include "platform/sound.h"

namespace {
bool isOpen = false;
bool noDevice = false;
int outRate = 0, outBits = 16, outChannels = 2, outFrames = 0;
}  // namespace

SoundOutputResult SoundOutputOpen(int rate, int bits, int channels, int bufferFrames, std::string &note) {
  isOpen = true;
  outRate = rate;
  outBits = bits;
  outChannels = channels;
  outFrames = bufferFrames;
  if (noDevice) {
    note = "no sound device (headless)";
    return SoundOutputResult::Silent;
  }
  note.clear();
  return SoundOutputResult::Opened;
}

void SoundOutputClose() { isOpen = false; }
int SoundOutputBufferFrames() { return isOpen ? outFrames : 0; }

std::vector<int16_t> HeadlessPullSound(int frames) {
  if (!isOpen || frames <= 0) return {};
  std::vector<int16_t> out(static_cast<size_t>(frames) * outChannels);
  if (outBits == 8) {
    std::vector<uint8_t> raw(out.size());
    MixerRender(raw.data(), frames);
    for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<int16_t>((raw[i] - 128) * 256);
  } else {
    MixerRender(out.data(), frames);
  }
  return out;
}

void HeadlessSetNoSoundDevice(bool none) { noDevice = none; }
bool HeadlessSoundOutputOpen() { return isOpen; }
int HeadlessSoundRate() { return outRate; }
int HeadlessSoundChannels() { return outChannels; }
