// kvo-sound-latency [--runs N] [--frames F]: the time from PlaySound to the
// first sounding sample the mixer hands to the real SDL output callback. With
// no sound device the output falls back to SDL's dummy driver, which calls
// back at the device's pace, so the figure is the in-process part of the delay.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "platform/sound.h"

int main(int argc, char **argv) {
  int runs = 200, frames = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--frames") frames = std::max(0, std::atoi(argv[i + 1]));
  }
  SetSoundBufferFrames(frames);
  bool silent = false;
  if (!OpenSoundDevice(44100, 16, 2, &silent)) {
    std::fprintf(stderr, "kvo-sound-latency: no sound output: %s\n", soundOutputNote.c_str());
    return 1;
  }
  if (silent) std::fprintf(stderr, "kvo-sound-latency: no sound output (%s); timing the silent output\n",
                           soundOutputNote.c_str());
  auto tone = std::make_shared<SoundBuffer>();
  tone->rate = 44100;
  tone->data.resize(4410 * 2);
  auto *s = reinterpret_cast<int16_t *>(tone->data.data());
  for (int i = 0; i < 4410; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100) + 1);
  MixerSetBuffer(0, tone);
  double total = 0, worst = 0, best = 1e9;
  for (int r = 0; r < runs; ++r) {
    MixerStop(0);
    MixerRewind(0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + (r * 733) % 5000));
    MixerMarkLatency();
    auto t0 = std::chrono::steady_clock::now();
    MixerPlay(0, false);
    int64_t nanos = 0;
    int offset = 0;
    while (!MixerFirstSound(nanos, offset)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    double ms = (nanos - std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()) / 1e6 +
                1000.0 * offset / MixerRate();
    total += ms;
    worst = std::max(worst, ms);
    best = std::min(best, ms);
  }
  int period = SoundOutputBufferFrames();
  std::printf(
      "{\"output\":\"%s\",\"period_frames\":%d,\"runs\":%d,\"mean_ms\":%.3f,\"best_ms\":%.3f,\"worst_ms\":%.3f,"
      "\"device_bound_ms\":%.3f}\n",
      silent ? "silent" : "device", period, runs, total / runs, best, worst, 2000.0 * period / MixerRate());
  CloseSoundDevice();
  return 0;
}
