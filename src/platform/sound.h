// Sound service: kvo's software mixer. One voice per sound slot, each a static
// buffer in its own sample format, mixed into the output format on the
// output's thread. The backends (SDL, headless) only open an output and ask
// MixerRender for frames. Every Mixer* call except MixerRender is for the game
// thread; it never waits for mixing, only for a short queue hand-off.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SampleFormat : uint8_t { U8, S16, S24, S32, F32 };

// One whole decoded sound. Samples are interleaved little-endian frames.
struct SoundBuffer {
  SampleFormat format = SampleFormat::S16;
  int channels = 1;  // 1 or 2
  int rate = 44100;  // the sound's own rate in Hz
  std::vector<uint8_t> data;
  std::vector<uint8_t> formatRecord;  // the file's format record, extra bytes kept
  uint32_t flags = 0;                 // buffer flags kept for reference; not used
  int BytesPerSample() const;
  int BlockAlign() const { return BytesPerSample() * channels; }
  size_t Frames() const { return data.size() / static_cast<size_t>(BlockAlign()); }
};

// --- Mixer (game thread) ---------------------------------------------------

// Starts the mixer for `voices` voices with this output format (bits 8 or
// 16, channels 1 or 2). Voices start empty.
bool MixerOpen(int rate, int bits, int channels, int voices);
void MixerClose();
bool MixerIsOpen();
int MixerRate();
int MixerChannels();
int MixerBits();

void MixerSetBuffer(int voice, std::shared_ptr<const SoundBuffer> buffer);  // stops it
void MixerPlay(int voice, bool loop);  // from the current position
void MixerStop(int voice);             // keeps the position
void MixerRewind(int voice);
void MixerSeek(int voice, uint64_t frame);  // a frame of the buffer; past its end the voice stays silent
void MixerSetVolume(int voice, int32_t hundredthsDb);  // 0 full .. -10000
void MixerSetPan(int voice, int32_t pan);               // -10000 .. 10000
void MixerSetFrequency(int voice, int32_t hz);          // clamped 100..200000
bool MixerVoicePlaying(int voice);

// Output stage, each 0..65535: master volume (linear), bass and treble
// shelves (32767 flat, 0 -12 dB, 65535 +12 dB).
void MixerSetOutputStage(int32_t volume, int32_t bass, int32_t treble);

// A streamed source mixed after the voices (the MIDI synthesiser). `render`
// adds `frames` stereo float frames into `out` at the mixer's rate. Setting
// it waits for a render in progress to end, so the old source is unused once
// this returns.
using MixerStreamFn = void (*)(void *context, float *out, int frames);
void MixerSetStream(MixerStreamFn render, void *context);

// --- Mixer (output thread) -------------------------------------------------

// Fills `out` with `frames` frames in the output format (U8 or S16
// interleaved). Called by the backends from their output callback.
void MixerRender(void *out, int frames);
// Latency probe: after MixerMarkLatency, the first render whose output is
// not silent records the steady-clock time of that call (nanoseconds, as
// std::chrono::steady_clock counts them) and the frame's offset in it.
void MixerMarkLatency();
bool MixerFirstSound(int64_t &renderNanos, int &frameOffset);
uint64_t MixerFramesRendered();

// --- Output backends -------------------------------------------------------

enum class SoundOutputResult { Opened, Silent, Failed };
// Opens the machine's output and starts calling MixerRender. Silent means no
// sound device could be opened and a silent output was used instead; `note`
// then says why.
SoundOutputResult SoundOutputOpen(int rate, int bits, int channels, int bufferFrames,
                                  std::string &note);
void SoundOutputClose();
int SoundOutputBufferFrames();  // frames per callback actually obtained
