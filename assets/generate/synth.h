// Small deterministic synthesizer of the build-time generators: drums, bass,
// leads, pads and interface blips as float buffers at 44100 Hz, written as
// 16-bit PCM WAVE files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

constexpr int kRate = 44100;

// Mono samples in -1..1.
using Wave = std::vector<float>;
// Stereo frames, left and right interleaved.
struct Stereo {
  std::vector<float> lr;
  size_t Frames() const { return lr.size() / 2; }
};

// A repeatable noise source.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return float(int32_t(state_)) / 2147483648.0f;
  }

 private:
  uint32_t state_;
};

float MidiHz(float note);
// Seconds to samples.
inline size_t Samples(double seconds) { return size_t(seconds * kRate + 0.5); }

// Instruments. note is a MIDI note number; seconds the length of the sound.
Wave Kick(float punch = 1.0f);
Wave Snare(uint32_t seed = 1);
Wave HiHat(bool open, uint32_t seed = 2);
Wave Clap(uint32_t seed = 3);
Wave Crash(uint32_t seed = 4);
Wave Bass(float note, double seconds);
Wave Lead(float note, double seconds, float brightness = 1.0f);
Wave Pluck(float note, double seconds, uint32_t seed = 5);
Wave Pad(const std::vector<float> &notes, double seconds);
Wave Bell(float note, double seconds);
Wave Blip(float startHz, float endHz, double seconds, float square = 0.0f);
Wave Sweep(double seconds, bool up, uint32_t seed = 6);

// Scales to a peak of `peak`.
void Normalize(Wave &w, float peak);
// Adds src into dst starting at frame `at` with gain and pan (-1 left .. 1
// right). With wrap, what runs past the end continues at the start, so a
// looped piece has no seam.
void MixInto(Stereo &dst, const Wave &src, size_t at, float gain, float pan = 0.0f, bool wrap = false);
void MixInto(Wave &dst, const Wave &src, size_t at, float gain);
// Soft limiter keeping the mix under full scale.
void Limit(Stereo &s, float drive = 1.0f);

bool WriteWav(const std::string &path, const Wave &mono);
bool WriteWav(const std::string &path, const Stereo &stereo);

}  // namespace gen
