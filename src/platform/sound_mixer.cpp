// The software mixer. The game thread queues commands under a mutex held only
// for a push; the output thread swaps the queue out, applies it to its own
// voice states and mixes without holding that mutex. Buffers a voice let go
// are freed by the game thread once the output thread has applied the command
// that replaced them, so the output thread never frees memory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/sound.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int SoundBuffer::BytesPerSample() const {
  switch (format) {
    case SampleFormat::U8:
      return 1;
    case SampleFormat::S16:
      return 2;
    case SampleFormat::S24:
      return 3;
    case SampleFormat::S32:
      return 4;
    case SampleFormat::F32:
      return 4;
  }
  return 2;
}

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;  // 32.32 fixed-point frame positions
constexpr int kChunk = 1024;                  // frames mixed per pass

enum class Op : uint8_t { SetBuffer, Play, Stop, Rewind, Seek, Volume, Pan, Frequency, Stage };

struct Command {
  Op op;
  int voice;
  int32_t a, b, c;
  const SoundBuffer *buffer;
  uint32_t serial;
};

// Output-thread state of one voice.
struct Voice {
  const SoundBuffer *buf = nullptr;
  size_t frames = 0;
  bool playing = false;
  bool loop = false;
  uint64_t pos = 0;  // frames, 32.32
  uint64_t step = kOne;
  int32_t volume = 0, pan = 0, freq = 0;
  float gainL = 1, gainR = 1;
  uint32_t serial = 0;
  bool listed = false;  // in the active list
};

// Game-thread view of one voice.
struct GameVoice {
  std::shared_ptr<const SoundBuffer> buffer;
  bool playing = false;
  uint32_t serial = 0;
};

struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  bool flat = true;
};

// Centibel (hundredths of a decibel) attenuation to a linear gain.
float Attenuation(int32_t hundredthsDb) {
  if (hundredthsDb <= -10000) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

void UpdateGains(Voice &v) {
  float g = Attenuation(v.volume);
  v.gainL = g * Attenuation(v.pan > 0 ? -v.pan : 0);
  v.gainR = g * Attenuation(v.pan < 0 ? v.pan : 0);
}

template <SampleFormat F>
inline float Fetch(const uint8_t *p) {
  if constexpr (F == SampleFormat::U8) {
    return (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
  } else if constexpr (F == SampleFormat::S16) {
    int16_t s;
    std::memcpy(&s, p, 2);
    return static_cast<float>(s) * (1.0f / 32768.0f);
  } else if constexpr (F == SampleFormat::S24) {
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                     static_cast<uint32_t>(p[2]) << 24);
    return static_cast<float>(s) * (1.0f / 2147483648.0f);
  } else if constexpr (F == SampleFormat::S32) {
    int32_t s;
    std::memcpy(&s, p, 4);
    return static_cast<float>(s) * (1.0f / 2147483648.0f);
  } else {
    float s;
    std::memcpy(&s, p, 4);
    return std::isfinite(s) ? std::clamp(s, -4.0f, 4.0f) : 0.0f;
  }
}

// Reads frame `i` of the voice as left and right (a mono source gives both).
template <SampleFormat F, int C>
inline void Frame(const uint8_t *__restrict base, size_t i, float &l, float &r) {
  constexpr int bps = F == SampleFormat::U8 ? 1 : F == SampleFormat::S16 ? 2 : F == SampleFormat::S24 ? 3 : 4;
  const uint8_t *p = base + i * (bps * C);
  l = Fetch<F>(p);
  r = C == 2 ? Fetch<F>(p + bps) : l;
}

// Adds `frame` (left, right) to output frame `o` with the voice's gains.
template <int OC>
inline void Put(float *__restrict o, float l, float r, float gl, float gr) {
  if constexpr (OC == 2) {
    o[0] += l * gl;
    o[1] += r * gr;
  } else {
    o[0] += (l + r) * 0.5f * gl;
  }
}

// Sample `i` of a 16-bit sound, as a float of the same scale.
inline float S16At(const uint8_t *base, size_t i) {
  int16_t x;
  std::memcpy(&x, base + 2 * i, 2);
  return static_cast<float>(x);
}

// The fraction of a 32.32 position, to 24 bits.
inline float Fraction(uint64_t pos) {
  return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(pos) >> 8)) * (1.0f / 16777216.0f);
}

// Resampled 16-bit stereo added to a stereo mix, four output frames a step:
// the sound's frame pairs are gathered by position and interpolated four
// lanes wide, the same arithmetic as the one-frame loop. Returns the frames
// done (a multiple of four, at most `run`); `pos` moves on by as many steps.
// Every frame read and the one after it exist.
inline int MixS16StereoPairs(const uint8_t *__restrict base, uint64_t &pos, uint64_t step,
                             float *__restrict o, int run, float sl, float sr) {
#if defined(__SSE2__)
  const __m128 gains = _mm_set_ps(sr, sl, sr, sl);
  const __m128 unit = _mm_set1_ps(1.0f / 16777216.0f);
  const uint32_t low = static_cast<uint32_t>(step);
  // The four positions' fractions, moved on four steps at a time (wrapping
  // as the positions' low halves do).
  __m128i fraction = _mm_set_epi32(static_cast<int32_t>(static_cast<uint32_t>(pos) + 3 * low),
                                   static_cast<int32_t>(static_cast<uint32_t>(pos) + 2 * low),
                                   static_cast<int32_t>(static_cast<uint32_t>(pos) + low),
                                   static_cast<int32_t>(static_cast<uint32_t>(pos)));
  const __m128i fourSteps = _mm_set1_epi32(static_cast<int32_t>(4 * low));
  auto pair = [base](uint64_t p) {  // left, right of the frame and of the next one
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(base + 4 * static_cast<size_t>(p >> 32)));
  };
  auto widen = [](__m128i lo, __m128i hi, __m128 &from, __m128 &to) {
    // lo, hi: int16 frame pairs of two positions; from, to: the frames at and
    // after each, left and right, as floats.
    const __m128i both = _mm_unpacklo_epi32(lo, hi);
    from = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(both, both), 16));
    to = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(both, both), 16));
  };
  uint64_t p = pos;
  int k = 0;
  for (; k + 4 <= run; k += 4) {
    const uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
    __m128 from01, to01, from23, to23;
    widen(pair(p), pair(p1), from01, to01);
    widen(pair(p2), pair(p3), from23, to23);
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 8)), unit);
    const __m128 t01 = _mm_unpacklo_ps(t, t), t23 = _mm_unpackhi_ps(t, t);
    const __m128 s01 = _mm_add_ps(from01, _mm_mul_ps(_mm_sub_ps(to01, from01), t01));
    const __m128 s23 = _mm_add_ps(from23, _mm_mul_ps(_mm_sub_ps(to23, from23), t23));
    float *out = o + 2 * k;
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(s01, gains)));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(s23, gains)));
    fraction = _mm_add_epi32(fraction, fourSteps);
    p = p3 + step;
  }
  pos = p;
  return k;
#else
  (void)base, (void)pos, (void)step, (void)o, (void)run, (void)sl, (void)sr;
  return 0;
#endif
}

// Everything the mixer holds; the program has one (`mixer` below). The game
// thread and the output thread each keep to their own part; what they share
// is the command queue (under queueMutex), renderMutex and the atomics.
class SoundMixer {
 public:
  bool Open(int rate, int bits, int channels, int voiceCount) {
    Close();
    std::lock_guard<std::mutex> render(renderMutex);
    outRate = std::clamp(rate, 8000, 192000);
    outBits = bits == 8 ? 8 : 16;
    outChannels = channels == 1 ? 1 : 2;
    voices.assign(static_cast<size_t>(voiceCount), Voice{});
    active.clear();
    active.reserve(static_cast<size_t>(voiceCount));
    gameVoices.assign(static_cast<size_t>(voiceCount), GameVoice{});
    endedSerial = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(voiceCount));
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      pending.clear();
      pending.reserve(4096);
      applying.reserve(4096);
      applied.store(submitted);
    }
    masterGain = 1.0f;
    bassShelf = trebleShelf = Biquad{};
    std::memset(filterState, 0, sizeof filterState);
    gameOpen = true;
    return true;
  }

  void Close() {
    std::lock_guard<std::mutex> render(renderMutex);
    if (!gameOpen) return;
    gameOpen = false;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      pending.clear();
      applied.store(submitted);
    }
    voices.clear();
    active.clear();
    gameVoices.clear();
    retired.clear();
    endedSerial.reset();
    streamFn = nullptr;
    streamContext = nullptr;
  }

  bool IsOpen() { return gameOpen; }
  int Rate() { return outRate; }
  int Channels() { return outChannels; }
  int Bits() { return outBits; }

  void SetBuffer(int voice, std::shared_ptr<const SoundBuffer> buffer) {
    if (!ValidVoice(voice)) return;
    GameVoice &g = gameVoices[voice];
    g.playing = false;
    const SoundBuffer *raw = buffer.get();
    std::shared_ptr<const SoundBuffer> old = std::move(g.buffer);
    g.buffer = std::move(buffer);
    uint64_t seq = Submit({Op::SetBuffer, voice, 0, 0, 0, raw, 0});
    CollectRetired();
    if (old) retired.emplace_back(seq, std::move(old));
  }

  void Play(int voice, bool loop) {
    if (!ValidVoice(voice)) return;
    GameVoice &g = gameVoices[voice];
    if (!g.buffer) return;
    g.playing = true;
    ++g.serial;
    if (g.serial == 0) ++g.serial;
    Submit({Op::Play, voice, loop ? 1 : 0, 0, 0, nullptr, g.serial});
  }

  void Stop(int voice) {
    if (!ValidVoice(voice)) return;
    gameVoices[voice].playing = false;
    Submit({Op::Stop, voice, 0, 0, 0, nullptr, 0});
  }

  void Rewind(int voice) {
    if (ValidVoice(voice)) Submit({Op::Rewind, voice, 0, 0, 0, nullptr, 0});
  }

  void Seek(int voice, uint64_t frame) {
    if (ValidVoice(voice))
      Submit({Op::Seek, voice, static_cast<int32_t>(static_cast<uint32_t>(frame >> 32)),
              static_cast<int32_t>(static_cast<uint32_t>(frame)), 0, nullptr, 0});
  }

  void SetVolume(int voice, int32_t hundredthsDb) {
    if (ValidVoice(voice)) Submit({Op::Volume, voice, std::clamp(hundredthsDb, -10000, 0), 0, 0, nullptr, 0});
  }

  void SetPan(int voice, int32_t pan) {
    if (ValidVoice(voice)) Submit({Op::Pan, voice, std::clamp(pan, -10000, 10000), 0, 0, nullptr, 0});
  }

  void SetFrequency(int voice, int32_t hz) {
    if (!ValidVoice(voice)) return;
    if (hz != 0) hz = std::clamp(hz, 100, 200000);
    Submit({Op::Frequency, voice, hz, 0, 0, nullptr, 0});
  }

  bool VoicePlaying(int voice) {
    if (!ValidVoice(voice)) return false;
    const GameVoice &g = gameVoices[voice];
    return g.playing && endedSerial[voice].load(std::memory_order_acquire) != g.serial;
  }

  void SetOutputStage(int32_t volume, int32_t bass, int32_t treble) {
    if (gameOpen) Submit({Op::Stage, 0, volume, bass, treble, nullptr, 0});
  }

  void SetStream(MixerStreamFn render, void *context) {
    std::lock_guard<std::mutex> lock(renderMutex);
    streamFn = render;
    streamContext = context;
  }

  void Render(void *out, int frames) {
    std::lock_guard<std::mutex> lock(renderMutex);
    uint8_t *o = static_cast<uint8_t *>(out);
    const int frameBytes = (outBits == 8 ? 1 : 2) * outChannels;
    if (!gameOpen) {
      std::memset(o, outBits == 8 ? 128 : 0, static_cast<size_t>(frames) * frameBytes);
      return;
    }
    uint64_t seq;
    {
      std::lock_guard<std::mutex> q(queueMutex);
      applying.swap(pending);
      seq = submitted;
    }
    for (const Command &c : applying) Apply(c);
    applying.clear();
    applied.store(seq, std::memory_order_release);
    for (int start = 0; frames > 0; start += kChunk) {
      int n = std::min(frames, kChunk);
      RenderChunk(o, n, start);
      o += static_cast<size_t>(n) * frameBytes;
      frames -= n;
    }
  }

  void MarkLatency() {
    latencyDone.store(false, std::memory_order_relaxed);
    latencyArmed.store(true, std::memory_order_release);
  }

  bool FirstSound(int64_t &renderNanos, int &frameOffset) {
    if (!latencyDone.load(std::memory_order_acquire)) return false;
    renderNanos = latencyNanos;
    frameOffset = latencyOffset;
    return true;
  }

  uint64_t FramesRendered() { return framesRendered.load(std::memory_order_relaxed); }

 private:
  std::mutex queueMutex;
  std::vector<Command> pending;
  uint64_t submitted = 0;  // under queueMutex
  std::atomic<uint64_t> applied{0};

  std::mutex renderMutex;  // held by MixerRender for a whole render
  bool gameOpen = false;
  int outRate = 44100, outBits = 16, outChannels = 2;

  // Output side (under renderMutex).
  std::vector<Voice> voices;
  std::vector<int> active;  // voices that may be sounding, so a render skips the idle ones
  std::vector<Command> applying;
  float masterGain = 1.0f;
  Biquad bassShelf, trebleShelf;
  float filterState[2][2][4]{};  // [filter][channel][x1 x2 y1 y2]
  MixerStreamFn streamFn = nullptr;
  void *streamContext = nullptr;
  std::atomic<uint64_t> framesRendered{0};

  // Game side.
  std::vector<GameVoice> gameVoices;
  std::unique_ptr<std::atomic<uint32_t>[]> endedSerial;  // written by the output thread
  std::vector<std::pair<uint64_t, std::shared_ptr<const SoundBuffer>>> retired;

  std::atomic<bool> latencyArmed{false};
  std::atomic<bool> latencyDone{false};
  int64_t latencyNanos = 0;
  int latencyOffset = 0;

  bool ValidVoice(int v) { return gameOpen && v >= 0 && v < static_cast<int>(gameVoices.size()); }

  uint64_t Submit(const Command &c) {
    std::lock_guard<std::mutex> lock(queueMutex);
    pending.push_back(c);
    return ++submitted;
  }

  void CollectRetired() {
    uint64_t done = applied.load(std::memory_order_acquire);
    std::erase_if(retired, [done](const auto &r) { return r.first <= done; });
  }

  void UpdateStep(Voice &v) {
    int32_t hz = v.freq > 0 ? v.freq : (v.buf ? v.buf->rate : outRate);
    v.step = (static_cast<uint64_t>(hz) << 32) / static_cast<uint64_t>(outRate);
    if (v.step == 0) v.step = 1;
  }

  // Shelving filters of the output stage; value 32767 is flat, the ends +-12 dB.
  Biquad Shelf(int32_t value, bool low) {
    Biquad q;
    double db = (static_cast<double>(value) - 32767.0) / 32768.0 * 12.0;
    if (value == 32767) return q;
    q.flat = false;
    double a = std::pow(10.0, db / 40.0);
    double w0 = 2.0 * M_PI * (low ? 250.0 : 4000.0) / outRate;
    double cw = std::cos(w0), alpha = std::sin(w0) / 2.0 * std::sqrt(2.0), sa = 2.0 * std::sqrt(a) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (low) {
      b0 = a * ((a + 1) - (a - 1) * cw + sa);
      b1 = 2 * a * ((a - 1) - (a + 1) * cw);
      b2 = a * ((a + 1) - (a - 1) * cw - sa);
      a0 = (a + 1) + (a - 1) * cw + sa;
      a1 = -2 * ((a - 1) + (a + 1) * cw);
      a2 = (a + 1) + (a - 1) * cw - sa;
    } else {
      b0 = a * ((a + 1) + (a - 1) * cw + sa);
      b1 = -2 * a * ((a - 1) + (a + 1) * cw);
      b2 = a * ((a + 1) + (a - 1) * cw - sa);
      a0 = (a + 1) - (a - 1) * cw + sa;
      a1 = 2 * ((a - 1) - (a + 1) * cw);
      a2 = (a + 1) - (a - 1) * cw - sa;
    }
    q.b0 = static_cast<float>(b0 / a0);
    q.b1 = static_cast<float>(b1 / a0);
    q.b2 = static_cast<float>(b2 / a0);
    q.a1 = static_cast<float>(a1 / a0);
    q.a2 = static_cast<float>(a2 / a0);
    return q;
  }

  void Apply(const Command &c) {
    if (c.op == Op::Stage) {
      masterGain = static_cast<float>(std::clamp(c.a, 0, 65535)) / 65535.0f;
      Biquad bass = Shelf(std::clamp(c.b, 0, 65535), true);
      Biquad treble = Shelf(std::clamp(c.c, 0, 65535), false);
      if (bass.flat != bassShelf.flat) std::memset(filterState[0], 0, sizeof filterState[0]);
      if (treble.flat != trebleShelf.flat) std::memset(filterState[1], 0, sizeof filterState[1]);
      bassShelf = bass;
      trebleShelf = treble;
      return;
    }
    Voice &v = voices[c.voice];
    switch (c.op) {
      case Op::SetBuffer: {
        if (v.playing) endedSerial[c.voice].store(v.serial, std::memory_order_release);
        bool listed = v.listed;
        v = Voice{};
        v.listed = listed;
        v.buf = c.buffer;
        v.frames = c.buffer ? c.buffer->Frames() : 0;
        UpdateStep(v);
        break;
      }
      case Op::Play:
        v.serial = c.serial;
        v.loop = c.a != 0;
        if (!v.buf || v.frames == 0) {
          endedSerial[c.voice].store(c.serial, std::memory_order_release);
          break;
        }
        if ((v.pos >> 32) >= v.frames) v.pos = 0;
        v.playing = true;
        if (!v.listed) {
          v.listed = true;
          active.push_back(c.voice);
        }
        break;
      case Op::Stop:
        v.playing = false;
        break;
      case Op::Rewind:
        v.pos = 0;
        break;
      case Op::Seek: {
        const uint64_t frame =
            static_cast<uint64_t>(static_cast<uint32_t>(c.a)) << 32 | static_cast<uint32_t>(c.b);
        v.pos = std::min<uint64_t>(frame, v.frames) << 32;
        break;
      }
      case Op::Volume:
        v.volume = c.a;
        UpdateGains(v);
        break;
      case Op::Pan:
        v.pan = c.a;
        UpdateGains(v);
        break;
      case Op::Frequency:
        v.freq = c.a;
        UpdateStep(v);
        break;
      case Op::Stage:
        break;
    }
  }

  // Adds `frames` output frames of voice `v` to `acc`; stops it at its end.
  // F and C are the sound's format and channels, OC the output's channels.
  template <SampleFormat F, int C, int OC>
  void MixVoice(Voice &v, int index, float *acc, int frames) {
    // The sound's bytes never overlap the mix, which lets the loops vectorise.
    const uint8_t *__restrict base = v.buf->data.data();
    const size_t n = v.frames;
    const float gl = OC == 2 ? v.gainL : 0.5f * (v.gainL + v.gainR);
    const float gr = v.gainR;
    int done = 0;
    while (done < frames) {
      size_t idx = static_cast<size_t>(v.pos >> 32);
      if (idx >= n) {
        if (v.loop) {
          v.pos %= (static_cast<uint64_t>(n) << 32);
          continue;
        }
        v.playing = false;
        v.pos = 0;
        endedSerial[index].store(v.serial, std::memory_order_release);
        return;
      }
      float *__restrict o = acc + done * OC;
      float l, r;
      if (v.step == kOne && (v.pos & 0xffffffffu) == 0) {
        // Unit rate: straight copy up to the end of the sound.
        int run = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames - done), n - idx));
        for (int k = 0; k < run; ++k) {
          Frame<F, C>(base, idx + k, l, r);
          Put<OC>(o + k * OC, l, r, gl, gr);
        }
        v.pos += static_cast<uint64_t>(run) << 32;
        done += run;
        continue;
      }
      // Resampling by linear interpolation. Within `run` the next frame exists.
      uint64_t last = static_cast<uint64_t>(n - 1) << 32;
      int run = 0;
      if (v.pos < last) {
        uint64_t steps = (last - v.pos + v.step - 1) / v.step;
        run = static_cast<int>(std::min<uint64_t>(steps, static_cast<uint64_t>(frames - done)));
      }
      if (run == 0) {
        // The last frame: interpolate towards the start when looping, else hold.
        float l1, r1;
        Frame<F, C>(base, idx, l, r);
        if (v.loop) {
          Frame<F, C>(base, 0, l1, r1);
        } else {
          l1 = l;
          r1 = r;
        }
        float t = static_cast<float>(v.pos & 0xffffffffu) * (1.0f / 4294967296.0f);
        Put<OC>(o, l + (l1 - l) * t, r + (r1 - r) * t, gl, gr);
        v.pos += v.step;
        ++done;
        continue;
      }
      uint64_t pos = v.pos;
      const uint64_t step = v.step;
      if constexpr (F == SampleFormat::S16) {
        // 16-bit sounds, the common case: the two frames around the position
        // interpolated in floats with a 24-bit fraction, scaled once.
        const float sl = gl * (1.0f / 32768.0f), sr = gr * (1.0f / 32768.0f);
        int k = 0;
        if constexpr (C == 2 && OC == 2) k = MixS16StereoPairs(base, pos, step, o, run, sl, sr);
        for (; k < run; ++k) {
          const size_t i = static_cast<size_t>(pos >> 32) * C;
          const float t = Fraction(pos);
          const float a = S16At(base, i), a1 = S16At(base, i + C);
          const float l0 = a + (a1 - a) * t;
          if constexpr (C == 2) {
            const float b = S16At(base, i + 1), b1 = S16At(base, i + 3);
            Put<OC>(o + k * OC, l0, b + (b1 - b) * t, sl, sr);
          } else {
            Put<OC>(o + k * OC, l0, l0, sl, sr);
          }
          pos += step;
        }
        v.pos = pos;
        done += run;
        continue;
      }
      for (int k = 0; k < run; ++k) {
        size_t i = static_cast<size_t>(pos >> 32);
        float t = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
        float l1, r1;
        Frame<F, C>(base, i, l, r);
        Frame<F, C>(base, i + 1, l1, r1);
        Put<OC>(o + k * OC, l + (l1 - l) * t, r + (r1 - r) * t, gl, gr);
        pos += step;
      }
      v.pos = pos;
      done += run;
    }
  }

  template <SampleFormat F>
  void MixVoiceFormat(Voice &v, int index, float *acc, int frames) {
    const bool stereoIn = v.buf->channels == 2;
    if (outChannels == 2) {
      stereoIn ? MixVoice<F, 2, 2>(v, index, acc, frames) : MixVoice<F, 1, 2>(v, index, acc, frames);
    } else {
      stereoIn ? MixVoice<F, 2, 1>(v, index, acc, frames) : MixVoice<F, 1, 1>(v, index, acc, frames);
    }
  }

  void MixOne(Voice &v, int index, float *acc, int frames) {
    switch (v.buf->format) {
      case SampleFormat::U8:
        MixVoiceFormat<SampleFormat::U8>(v, index, acc, frames);
        break;
      case SampleFormat::S16:
        MixVoiceFormat<SampleFormat::S16>(v, index, acc, frames);
        break;
      case SampleFormat::S24:
        MixVoiceFormat<SampleFormat::S24>(v, index, acc, frames);
        break;
      case SampleFormat::S32:
        MixVoiceFormat<SampleFormat::S32>(v, index, acc, frames);
        break;
      case SampleFormat::F32:
        MixVoiceFormat<SampleFormat::F32>(v, index, acc, frames);
        break;
    }
  }

  void Filter(const Biquad &q, float (*state)[4], float *acc, int frames) {
    for (int ch = 0; ch < outChannels; ++ch) {
      float *s = state[ch];
      float x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
      for (int k = 0; k < frames; ++k) {
        float x = acc[k * outChannels + ch];
        float y = q.b0 * x + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        acc[k * outChannels + ch] = y;
      }
      // Flush a decayed tail to zero before it turns denormal and slow.
      auto flush = [](float v) { return std::fabs(v) < 1e-15f ? 0.0f : v; };
      s[0] = flush(x1);
      s[1] = flush(x2);
      s[2] = flush(y1);
      s[3] = flush(y2);
    }
  }

  void RenderChunk(uint8_t *out, int frames, int chunkStart) {
    float acc[kChunk * 2];
    const int samples = frames * outChannels;
    std::fill(acc, acc + samples, 0.0f);
    for (size_t k = 0; k < active.size();) {
      Voice &v = voices[active[k]];
      if (v.playing && v.buf && v.frames) MixOne(v, active[k], acc, frames);
      if (v.playing) {
        ++k;
      } else {
        v.listed = false;
        active[k] = active.back();
        active.pop_back();
      }
    }
    if (streamFn) {
      float stereo[kChunk * 2];
      std::fill(stereo, stereo + frames * 2, 0.0f);
      streamFn(streamContext, stereo, frames);
      if (outChannels == 2) {
        for (int k = 0; k < samples; ++k) acc[k] += stereo[k];
      } else {
        for (int k = 0; k < frames; ++k) acc[k] += 0.5f * (stereo[2 * k] + stereo[2 * k + 1]);
      }
    }
    if (!bassShelf.flat) Filter(bassShelf, filterState[0], acc, frames);
    if (!trebleShelf.flat) Filter(trebleShelf, filterState[1], acc, frames);
    int firstSound = -1;
    if (outBits == 8) {
      for (int k = 0; k < samples; ++k) {
        float s = std::clamp(acc[k] * masterGain * 128.0f + 128.0f, 0.0f, 255.0f);
        out[k] = static_cast<uint8_t>(std::lrint(s));
        if (firstSound < 0 && out[k] != 128) firstSound = k / outChannels;
      }
    } else {
      for (int k = 0; k < samples; ++k) {
        float s = std::clamp(acc[k] * masterGain * 32768.0f, -32768.0f, 32767.0f);
        int16_t v = static_cast<int16_t>(std::lrint(s));
        std::memcpy(out + 2 * k, &v, 2);
        if (firstSound < 0 && v != 0) firstSound = k / outChannels;
      }
    }
    if (firstSound >= 0 && latencyArmed.load(std::memory_order_relaxed)) {
      latencyNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
      latencyOffset = chunkStart + firstSound;
      latencyArmed.store(false, std::memory_order_relaxed);
      latencyDone.store(true, std::memory_order_release);
    }
    framesRendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
  }
};

SoundMixer mixer;

}  // namespace

bool MixerOpen(int rate, int bits, int channels, int voiceCount) {
  return mixer.Open(rate, bits, channels, voiceCount);
}
void MixerClose() { mixer.Close(); }
bool MixerIsOpen() { return mixer.IsOpen(); }
int MixerRate() { return mixer.Rate(); }
int MixerChannels() { return mixer.Channels(); }
int MixerBits() { return mixer.Bits(); }
void MixerSetBuffer(int voice, std::shared_ptr<const SoundBuffer> buffer) {
  mixer.SetBuffer(voice, std::move(buffer));
}
void MixerPlay(int voice, bool loop) { mixer.Play(voice, loop); }
void MixerStop(int voice) { mixer.Stop(voice); }
void MixerRewind(int voice) { mixer.Rewind(voice); }
void MixerSeek(int voice, uint64_t frame) { mixer.Seek(voice, frame); }
void MixerSetVolume(int voice, int32_t hundredthsDb) { mixer.SetVolume(voice, hundredthsDb); }
void MixerSetPan(int voice, int32_t pan) { mixer.SetPan(voice, pan); }
void MixerSetFrequency(int voice, int32_t hz) { mixer.SetFrequency(voice, hz); }
bool MixerVoicePlaying(int voice) { return mixer.VoicePlaying(voice); }
void MixerSetOutputStage(int32_t volume, int32_t bass, int32_t treble) {
  mixer.SetOutputStage(volume, bass, treble);
}
void MixerSetStream(MixerStreamFn render, void *context) { mixer.SetStream(render, context); }
void MixerRender(void *out, int frames) { mixer.Render(out, frames); }
void MixerMarkLatency() { mixer.MarkLatency(); }
bool MixerFirstSound(int64_t &renderNanos, int &frameOffset) {
  return mixer.FirstSound(renderNanos, frameOffset);
}
uint64_t MixerFramesRendered() { return mixer.FramesRendered(); }
