// Headless sound output: opens instantly and mixes only when a test pulls.
#include "platform/headless/audio_headless.h"

#include <cstring>
#include <string>

#include "platform/sound.h"

namespace {
// The headless output: what it was opened with, and whether a test took its
// device away.
struct HeadlessSoundOutput {
  bool isOpen = false;
  bool noDevice = false;
  int outRate = 0, outBits = 16, outChannels = 2, outFrames = 0;
};

HeadlessSoundOutput output;
}  // namespace

SoundOutputResult SoundOutputOpen(int rate, int bits, int channels, int bufferFrames, std::string &note) {
  output.isOpen = true;
  output.outRate = rate;
  output.outBits = bits;
  output.outChannels = channels;
  output.outFrames = bufferFrames;
  if (output.noDevice) {
    note = "no sound device (headless)";
    return SoundOutputResult::Silent;
  }
  note.clear();
  return SoundOutputResult::Opened;
}

void SoundOutputClose() { output.isOpen = false; }
int SoundOutputBufferFrames() { return output.isOpen ? output.outFrames : 0; }

std::vector<int16_t> HeadlessPullSound(int frames) {
  if (!output.isOpen || frames <= 0) return {};
  std::vector<int16_t> out(static_cast<size_t>(frames) * output.outChannels);
  if (output.outBits == 8) {
    std::vector<uint8_t> raw(out.size());
    MixerRender(raw.data(), frames);
    for (size_t i = 0; i < raw.size(); ++i) out[i] = static_cast<int16_t>((raw[i] - 128) * 256);
  } else {
    MixerRender(out.data(), frames);
  }
  return out;
}

void HeadlessSetNoSoundDevice(bool none) { output.noDevice = none; }
bool HeadlessSoundOutputOpen() { return output.isOpen; }
int HeadlessSoundRate() { return output.outRate; }
int HeadlessSoundChannels() { return output.outChannels; }
