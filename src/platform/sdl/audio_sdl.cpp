// Sound output on SDL: the device's callback asks the mixer for frames. When
// no device opens, SDL's dummy driver keeps the mixer running silently.
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstring>
#include <string>

#include "platform/sound.h"

namespace {

// The open output device and its frame shape.
struct SdlSoundOutput {
  SDL_AudioDeviceID device = 0;
  int frameBytes = 4;
  int obtainedFrames = 0;
};

SdlSoundOutput output;

void Callback(void *, Uint8 *stream, int len) { MixerRender(stream, len / output.frameBytes); }

// The sound library's own complaints about a missing card would reach the
// player's terminal; the reason is reported once, through the note, instead.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

bool TryOpen(int rate, int bits, int channels, int bufferFrames, std::string &note) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    note = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = rate;
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = Callback;
  // SDL converts to whatever the device takes; only the period may differ.
  output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (output.device == 0) {
    note = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  output.obtainedFrames = have.samples;
  SDL_PauseAudioDevice(output.device, 0);
  return true;
}

}  // namespace

SoundOutputResult SoundOutputOpen(int rate, int bits, int channels, int bufferFrames, std::string &note) {
  SoundOutputClose();
  note.clear();
  output.frameBytes = (bits == 8 ? 1 : 2) * channels;
  snd_lib_error_set_handler(QuietAlsa);
  bool opened = TryOpen(rate, bits, channels, bufferFrames, note);
  snd_lib_error_set_handler(nullptr);
  if (opened) {
    const char *driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
      note = "the audio driver is SDL's dummy driver";
      return SoundOutputResult::Silent;
    }
    return SoundOutputResult::Opened;
  }
  std::string why = note;
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (TryOpen(rate, bits, channels, bufferFrames, note)) {
    note = why.empty() ? "no sound device" : why;
    return SoundOutputResult::Silent;
  }
  return SoundOutputResult::Failed;
}

void SoundOutputClose() {
  if (output.device != 0) {
    SDL_CloseAudioDevice(output.device);
    output.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  output.obtainedFrames = 0;
}

int SoundOutputBufferFrames() { return output.obtainedFrames; }
