// Audio benchmarks: mixing cost per second of output, key-sound decoding
// against Debian's oggdec on the same files, and the time from PlaySound to
// the first sounding sample handed to the output.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "audio/audio.h"
#include "platform/files.h"
#include "platform/headless/audio_headless.h"
#include "platform/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<SoundBuffer> Tone(int rate, int channels, int frames, double hz) {
  auto b = std::make_shared<SoundBuffer>();
  b->format = SampleFormat::S16;
  b->channels = channels;
  b->rate = rate;
  b->data.resize(static_cast<size_t>(frames) * channels * 2);
  auto *s = reinterpret_cast<int16_t *>(b->data.data());
  for (int i = 0; i < frames * channels; ++i) {
    s[i] = static_cast<int16_t>(3000 * std::sin(2 * M_PI * hz * (i / channels) / rate));
  }
  return b;
}

// The reference beside the mixer: the same looping voices mixed the plain
// way, one output frame at a time with linear interpolation in floats, into
// the same 256-frame periods of 16-bit stereo.
struct PlainVoice {
  const SoundBuffer *buffer;
  uint64_t pos = 0, step = 0;
  float gain = 1;
};

void PlainMix(std::vector<PlainVoice> &voices, int16_t *out, int frames) {
  float acc[2 * 256] = {};
  for (PlainVoice &v : voices) {
    const auto *s = reinterpret_cast<const int16_t *>(v.buffer->data.data());
    const int c = v.buffer->channels;
    const uint64_t n = v.buffer->Frames();
    for (int k = 0; k < frames; ++k) {
      if ((v.pos >> 32) >= n) v.pos %= n << 32;
      const uint64_t i = v.pos >> 32, j = i + 1 < n ? i + 1 : 0;
      const float t = static_cast<float>(v.pos & 0xffffffffu) * (1.0f / 4294967296.0f);
      for (int side = 0; side < 2; ++side) {
        const int ch = c == 2 ? side : 0;
        const float a = s[i * c + ch], b = s[j * c + ch];
        acc[2 * k + side] += (a + (b - a) * t) * v.gain;
      }
      v.pos += v.step;
    }
  }
  for (int k = 0; k < 2 * frames; ++k) out[k] = static_cast<int16_t>(std::lrint(std::clamp(acc[k], -32768.0f, 32767.0f)));
}

// One second of 44.1 kHz stereo output from N looping voices, mixed in
// 256-frame device periods. Half the voices play at their own 44.1 kHz,
// the others are resampled (22.05 and 48 kHz key sounds, or re-tuned).
// core_percent is the mixer's share of one core; plain_core_percent that of
// the plain loop above on the same voices in the same run.
void BM_MixVoices(benchmark::State &state) {
  const int voices = static_cast<int>(state.range(0));
  HeadlessSetNoSoundDevice(false);
  OpenSoundDevice(44100, 16, 2);
  std::vector<std::shared_ptr<SoundBuffer>> buffers;
  std::vector<PlainVoice> plain;
  for (int v = 0; v < voices; ++v) {
    int rate = v % 4 == 1 ? 22050 : v % 4 == 3 ? 48000 : 44100;
    buffers.push_back(Tone(rate, 1 + v % 2, rate / 2 + v * 37, 200 + v));
    MixerSetBuffer(v, buffers.back());
    MixerSetVolume(v, -(v % 7) * 100);
    MixerPlay(v, true);
    plain.push_back({buffers.back().get(), 0, (static_cast<uint64_t>(rate) << 32) / 44100,
                     static_cast<float>(std::pow(10.0, -(v % 7) * 100 / 2000.0))});
  }
  std::vector<int16_t> out(256 * 2);
  double seconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int done = 0; done < 44100; done += 256) MixerRender(out.data(), std::min(256, 44100 - done));
    benchmark::DoNotOptimize(out.data());
    auto t1 = Clock::now();
    for (int done = 0; done < 44100; done += 256) PlainMix(plain, out.data(), std::min(256, 44100 - done));
    benchmark::DoNotOptimize(out.data());
    seconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
  }
  // Seconds of mixing per second of sound, as a percentage of one core.
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.counters["plain_core_percent"] = 100.0 * plainSeconds / static_cast<double>(state.iterations());
  CloseSoundDevice();
}
BENCHMARK(BM_MixVoices)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// 500 short OGG and 500 short WAVE key sounds, made once with sox and oggenc.
struct KeySoundSet {
  std::string dir;
  std::vector<std::string> ogg, wav;
  double oggdecSeconds = 0;  // oggdec decoding all the OGG files in one process
};

const KeySoundSet &KeySounds() {
  static KeySoundSet *set = [] {
    auto *s = new KeySoundSet;
    s->dir = std::filesystem::temp_directory_path().string() + "/kvo_bench_keys_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(s->dir);
    std::atexit([] { std::filesystem::remove_all(KeySounds().dir); });
    // Ten distinct sounds from 50 to 500 ms, each copied under 50 names.
    for (int k = 0; k < 10; ++k) {
      std::string base = s->dir + "src" + std::to_string(k);
      std::string cmd = "sox -r 44100 -c " + std::to_string(1 + k % 2) + " -n -b 16 '" + base + ".wav' synth " +
                        std::to_string(0.05 * (k + 1)) + " pluck " + std::to_string(110 * (k + 2)) +
                        " >/dev/null 2>&1 && oggenc -Q -q 5 -o '" + base + ".ogg' '" + base + ".wav'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "audio_bench: cannot make key sounds\n");
      for (int c = 0; c < 50; ++c) {
        std::string name = s->dir + "key" + std::to_string(k) + "_" + std::to_string(c);
        std::filesystem::copy_file(base + ".wav", name + ".wav");
        std::filesystem::copy_file(base + ".ogg", name + ".ogg");
        s->wav.push_back(name + ".wav");
        s->ogg.push_back(name + ".ogg");
      }
    }
    // oggdec, one process for all 500 files, raw output; the best of three.
    std::string cmd = "cd '" + s->dir + "' && oggdec -Q -R";
    for (const auto &f : s->ogg) cmd += " '" + f + "'";
    cmd += " >/dev/null 2>&1";
    s->oggdecSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
      auto t0 = Clock::now();
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "audio_bench: oggdec failed\n");
      s->oggdecSeconds = std::min(s->oggdecSeconds, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return s;
  }();
  return *set;
}

void BM_DecodeKeySounds(benchmark::State &state) {
  const KeySoundSet &keys = KeySounds();
  appState = 0;
  double oggSeconds = 0, wavSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto &f : keys.ogg) benchmark::DoNotOptimize(DecodeMediaStream(0, f));
    auto t1 = Clock::now();
    for (const auto &f : keys.wav) benchmark::DoNotOptimize(DecodeWave(0, f));
    auto t2 = Clock::now();
    oggSeconds += std::chrono::duration<double>(t1 - t0).count();
    wavSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["ogg_ms"] = 1000 * oggSeconds / n;
  state.counters["wav_ms"] = 1000 * wavSeconds / n;
  state.counters["oggdec_ms"] = 1000 * keys.oggdecSeconds;
  // Below 1: kvo decodes the OGG files faster than oggdec does.
  state.counters["ogg_vs_oggdec"] = (oggSeconds / n) / keys.oggdecSeconds;
}
BENCHMARK(BM_DecodeKeySounds)->Unit(benchmark::kMillisecond)->Iterations(5);

// PlaySound to the first non-silent sample the mixer hands to the output,
// with the output running as SDL's dummy driver does (a thread that asks for
// one device period, then sleeps one period), at the default 256 frames.
void BM_PlayToFirstSound(benchmark::State &state) {
  HeadlessSetNoSoundDevice(false);
  OpenSoundDevice(44100, 16, 2);
  const int period = 256;
  auto sound = Tone(44100, 1, 4410, 440);
  MixerSetBuffer(0, sound);
  std::atomic<bool> stop{false};
  std::thread output([&] {
    std::vector<int16_t> out(period * 2);
    auto next = Clock::now();
    while (!stop.load()) {
      MixerRender(out.data(), period);
      next += std::chrono::microseconds(1000000LL * period / 44100);
      std::this_thread::sleep_until(next);
    }
  });
  double worst = 0, total = 0;
  for (auto _ : state) {
    MixerStop(0);
    MixerRewind(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // land anywhere in a period
    MixerMarkLatency();
    auto t0 = Clock::now();
    MixerPlay(0, false);
    int64_t nanos = 0;
    int offset = 0;
    while (!MixerFirstSound(nanos, offset)) std::this_thread::yield();
    // The sample leaves `offset` frames into the period handed over at `nanos`.
    double ms = (nanos - std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()) / 1e6 +
                1000.0 * offset / 44100;
    state.SetIterationTime(ms / 1000);
    worst = std::max(worst, ms);
    total += ms;
  }
  stop.store(true);
  output.join();
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
  // A real device adds up to the period queued ahead of the callback's.
  state.counters["device_bound_ms"] = 1000.0 * 2 * period / 44100;
  CloseSoundDevice();
}
BENCHMARK(BM_PlayToFirstSound)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
