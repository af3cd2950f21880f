/*
 * Computes short sounds as float samples and writes them out as 16-bit WAVE data. Instruments
 * combine oscillators, seeded noise and one-pole filters, shape the result over time and finish
 * with Normalize, which has to come after the fades so that it measures the final peak. MixInto
 * adds such sounds into a longer buffer and can push it past full scale; Limit bends the sum back
 * before WriteWav clamps and quantises it.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

#include "image.h"

namespace gen {

namespace {
constexpr float kTau = 6.28318530718f;

float Env(double t, double attack, double decay) {
  if (t < attack) return float(t / attack);
  return float(std::exp(-(t - attack) / decay));
}

// Saw wave with polynomial band limiting at its step; phase in cycles, dt
// the phase step per sample.
float Saw(double phase, double dt) {
  const double t = phase - std::floor(phase);
  double s = 2 * t - 1;
  // Within one phase step of the jump from 1 to -1, two parabolas lead the wave through 0 instead,
  // which reduces aliasing. At t = 0 the plain saw is -1 and the correction is -1, so s becomes 0.
  if (t < dt) {
    const double x = t / dt;
    s -= x + x - x * x - 1;
  } else if (t > 1 - dt) {
    const double x = (t - 1) / dt;
    s -= x * x + x + x + 1;
  }
  return float(s) * 0.5f;
}

// Start fade for sounds that begin at full level (a plucked string's burst).
void FadeHead(Wave &w, double seconds) {
  const size_t n = std::min(w.size(), Samples(seconds));
  for (size_t i = 0; i < n; i++) w[i] *= float(i) / float(n);
}

// End fade so no sample stops on a click.
void FadeTail(Wave &w, double seconds) {
  const size_t n = std::min(w.size(), Samples(seconds));
  for (size_t i = 0; i < n; i++) w[w.size() - 1 - i] *= float(i) / float(n);
}

// Low-pass whose y carries over between samples, so each filter needs its own object and one call
// per sample. A larger a follows the input faster. Input minus Low leaves the highs.
struct OnePole {
  float y = 0;
  float Low(float x, float a) { return y += a * (x - y); }
};
}  // namespace

// Twelve notes double the frequency: 69 gives 440 Hz, 81 gives 880 Hz.
float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

Wave Kick(float punch) {
  Wave w(Samples(0.42));
  double phase = 0;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const double hz = 45 + 110 * punch * std::exp(-t / 0.035);
    // The pitch drops from 155 towards 45 Hz at punch 1, so the phase is summed step by step; hz *
    // t would apply the current pitch to all the time already played.
    phase += hz / kRate;
    // The beater's click, ramped in over half a millisecond so it does not tick.
    const float click = t < 0.004 ? float(std::min(1.0, t / 0.0005) * (1 - t / 0.004)) * 0.5f : 0;
    w[i] = float(std::sin(kTau * phase)) * Env(t, 0.001, 0.16) + click;
  }
  FadeTail(w, 0.02);
  Normalize(w, 0.95f);
  return w;
}

Wave Snare(uint32_t seed) {
  Wave w(Samples(0.3));
  Noise n(seed);
  OnePole lp, hp;
  double phase = 0;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const float x = n.Next();
    // Both filters are low-passes on the same sample; subtracting the slower one removes the lows
    // and leaves a band.
    const float band = lp.Low(x, 0.5f) - hp.Low(x, 0.04f);
    phase += (185 + 40 * std::exp(-t / 0.02)) / kRate;
    w[i] = band * Env(t, 0.001, 0.07) * 1.2f + float(std::sin(kTau * phase)) * Env(t, 0.001, 0.05) * 0.6f;
  }
  FadeTail(w, 0.02);
  Normalize(w, 0.85f);
  return w;
}

Wave HiHat(bool open, uint32_t seed) {
  Wave w(Samples(open ? 0.35 : 0.08));
  Noise n(seed);
  OnePole lp;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const float x = n.Next();
    w[i] = (x - lp.Low(x, 0.3f)) * Env(t, 0.0005, open ? 0.12 : 0.018);
  }
  FadeTail(w, 0.01);
  Normalize(w, 0.5f);
  return w;
}

Wave Clap(uint32_t seed) {
  Wave w(Samples(0.3));
  Noise n(seed);
  OnePole lp, hp;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const float x = n.Next();
    const float band = lp.Low(x, 0.35f) - hp.Low(x, 0.06f);
    // Three quick bursts, then the tail.
    float e = Env(t, 0.001, 0.09);
    // Bursts start at 0, 11 and 22 ms and fall to zero in 10 ms. Taking the maximum keeps the tail
    // as a floor between them.
    for (int k = 0; k < 3; k++) {
      const double tk = t - 0.011 * k;
      if (tk >= 0 && tk < 0.01) e = std::max(e, float(1 - tk / 0.01));
    }
    w[i] = band * e;
  }
  FadeTail(w, 0.02);
  Normalize(w, 0.8f);
  return w;
}

Wave Crash(uint32_t seed) {
  Wave w(Samples(1.4));
  Noise n(seed);
  OnePole lp;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const float x = n.Next();
    w[i] = (x - lp.Low(x, 0.2f)) * Env(t, 0.002, 0.45);
  }
  FadeTail(w, 0.1);
  Normalize(w, 0.55f);
  return w;
}

Wave Bass(float note, double seconds) {
  Wave w(Samples(seconds));
  const double hz = MidiHz(note);
  OnePole lp;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const double ph = hz * t;
    const float raw = Saw(ph, hz / kRate) * 0.7f + float(std::sin(kTau * ph)) * 0.6f;
    // A filter coefficient, not a frequency: it closes from 0.30 towards 0.05, so the note starts
    // bright and turns dull.
    const float cutoff = 0.05f + 0.25f * float(std::exp(-t / 0.08));
    w[i] = lp.Low(raw, cutoff) * Env(t, 0.004, seconds * 0.9);
  }
  FadeTail(w, 0.03);
  Normalize(w, 0.8f);
  return w;
}

Wave Lead(float note, double seconds, float brightness) {
  Wave w(Samples(seconds + 0.12));
  const double hz = MidiHz(note);
  OnePole lp;
  const size_t held = Samples(seconds);
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    const double vib = 1 + 0.004 * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.3);
    const double ph = hz * t * vib;
    const float raw = Saw(ph, hz / kRate) * 0.5f + Saw(ph * 1.006, hz * 1.006 / kRate) * 0.5f;
    float e = Env(t, 0.008, 0.6) * 0.5f + 0.5f;
    // Release after the held part: the extra 0.12 s is four time constants, which leaves about 2%
    // for FadeTail to remove.
    if (i >= held) e *= float(std::exp(-double(i - held) / kRate / 0.03));
    w[i] = lp.Low(raw, 0.12f + 0.2f * brightness) * e;
  }
  FadeTail(w, 0.02);
  Normalize(w, 0.7f);
  return w;
}

Wave Pluck(float note, double seconds, uint32_t seed) {
  // Karplus-Strong string.
  Wave w(Samples(seconds));
  // One cycle in whole samples, rounded down: note 69 gives 44100 / 440 = 100. At least 2 keeps
  // the ring from being empty and gives each entry a distinct neighbour.
  const size_t period = std::max<size_t>(2, size_t(kRate / MidiHz(note)));
  std::vector<float> ring(period);
  Noise n(seed);
  for (float &v : ring) v = n.Next();
  for (size_t i = 0; i < w.size(); i++) {
    const size_t k = i % period;
    const float out = ring[k];
    // Averaging neighbours damps the highs first, and 2 * 0.497 = 0.994 makes the whole string
    // lose a little on each round.
    ring[k] = 0.497f * (ring[k] + ring[(k + 1) % period]);
    w[i] = out;
  }
  FadeHead(w, 0.002);
  FadeTail(w, 0.05);
  Normalize(w, 0.7f);
  return w;
}

Wave Pad(const std::vector<float> &notes, double seconds) {
  Wave w(Samples(seconds));
  for (float note : notes) {
    const double hz = MidiHz(note);
    for (size_t i = 0; i < w.size(); i++) {
      const double t = double(i) / kRate;
      w[i] += Saw(hz * t, hz / kRate) * 0.3f + Saw(hz * t * 1.004, hz * 1.004 / kRate) * 0.3f;
    }
  }
  OnePole lp;
  // Short pads get a shorter rise: 0.6 s gives 0.15 s. The last 0.2 s ramps down in the loop, so
  // no FadeTail follows.
  const double attack = std::min(0.25, seconds / 4);
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    float e = float(std::min(1.0, t / attack));
    if (t > seconds - 0.2) e *= float(std::max(0.0, (seconds - t) / 0.2));
    w[i] = lp.Low(w[i], 0.08f) * e;
  }
  Normalize(w, 0.5f);
  return w;
}

Wave Bell(float note, double seconds) {
  Wave w(Samples(seconds));
  const double hz = MidiHz(note);
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate;
    // Phase modulation at 3.5 times the note gives inharmonic overtones; its depth decays from 2,
    // so the bell ends close to a plain sine.
    const double mod = std::sin(kTau * hz * 3.5 * t) * 2.0 * std::exp(-t / 0.3);
    w[i] = float(std::sin(kTau * hz * t + mod)) * Env(t, 0.002, seconds / 3);
  }
  FadeTail(w, 0.03);
  Normalize(w, 0.7f);
  return w;
}

Wave Blip(float startHz, float endHz, double seconds, float square) {
  Wave w(Samples(seconds));
  double phase = 0;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate, f = t / seconds;
    phase += (startHz + (endHz - startHz) * f) / kRate;
    const float s = float(std::sin(kTau * phase));
    const float sq = s >= 0 ? 1.0f : -1.0f;
    w[i] = (s * (1 - square) + sq * square * 0.5f) * Env(t, 0.002, seconds / 3);
  }
  FadeTail(w, std::min(0.01, seconds / 4));
  Normalize(w, 0.6f);
  return w;
}

Wave Sweep(double seconds, bool up, uint32_t seed) {
  Wave w(Samples(seconds));
  Noise n(seed);
  OnePole lp, hp;
  for (size_t i = 0; i < w.size(); i++) {
    const double t = double(i) / kRate, f = up ? t / seconds : 1 - t / seconds;
    const float x = n.Next();
    // Both coefficients move together, so the noise band rises or falls as a whole. The half sine
    // in the output is silent at both ends and replaces the fades.
    const float a = 0.02f + 0.4f * float(f);
    w[i] = (lp.Low(x, a) - hp.Low(x, a * 0.3f)) * float(std::sin(3.14159 * t / seconds));
  }
  Normalize(w, 0.5f);
  return w;
}

void Normalize(Wave &w, float peak) {
  float m = 0;
  for (float v : w) m = std::max(m, std::fabs(v));
  // Silence stays silent instead of being divided by zero.
  if (m > 0)
    for (float &v : w) v *= peak / m;
}

void MixInto(Stereo &dst, const Wave &src, size_t at, float gain, float pan, bool wrap) {
  // Equal-power pan: the squares of l and r add up to gain squared. Centre gives 0.707 * gain on
  // each side, -1 gives all to the left; pan must stay in -1..1 or a root turns negative.
  const float l = gain * std::sqrt(0.5f * (1 - pan)), r = gain * std::sqrt(0.5f * (1 + pan));
  const size_t frames = dst.Frames();
  for (size_t i = 0; i < src.size(); i++) {
    size_t k = at + i;
    if (k >= frames) {
      // dst never grows. With 1000 frames and at = 990, sample 10 lands on frame 0 when wrapping
      // and is dropped otherwise; the test for 0 frames protects the modulo.
      if (!wrap || frames == 0) break;
      k %= frames;
    }
    dst.lr[2 * k] += src[i] * l;
    dst.lr[2 * k + 1] += src[i] * r;
  }
}

void MixInto(Wave &dst, const Wave &src, size_t at, float gain) {
  for (size_t i = 0; i < src.size() && at + i < dst.size(); i++) dst[at + i] += src[i] * gain;
}

void Limit(Stereo &s, float drive) {
  for (float &v : s.lr) v = std::tanh(v * drive);
}

namespace {
void Put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
bool WritePcm(const std::string &path, const std::vector<float> &samples, int channels) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  const uint32_t data = uint32_t(samples.size() * 2);
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
  // chunk's header, then the samples.
  Put32(v, 36 + data);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, uint32_t(channels));
  Put32(v, kRate);
  Put32(v, uint32_t(kRate * channels * 2));
  Put16(v, uint32_t(channels * 2));
  Put16(v, 16);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  Put32(v, data);
  for (float s : samples) {
    // Clamping first keeps the cast to 16 bits from wrapping round; 1 and -1 become 32767 and
    // -32767.
    const long q = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    Put16(v, uint32_t(uint16_t(int16_t(q))));
  }
  return WriteFile(path, v);
}
}  // namespace

bool WriteWav(const std::string &path, const Wave &mono) { return WritePcm(path, mono, 1); }
bool WriteWav(const std::string &path, const Stereo &stereo) { return WritePcm(path, stereo.lr, 2); }

}  // namespace gen
