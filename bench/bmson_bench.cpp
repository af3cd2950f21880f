// bmson loading speed: a full load of a 5 MB chart (JSON read through the
// library's event parser, then the chart model) beside merely reading its
// bytes and beside the header scan, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "chart/chart.h"
#include "platform/random.h"
#include "settings/option_block.h"

namespace {

// A seven-key chart of about `bytes` bytes: notes on a 1/16 grid in random
// lanes from 40 sound channels (some continued), tempo changes and stops.
std::string MakeBmson(size_t bytes) {
  std::mt19937 rng(11);
  std::string s = "{\"version\": \"1.0.0\", \"info\": {\"title\": \"bench\", \"mode_hint\": \"beat-7k\", "
                  "\"init_bpm\": 150, \"resolution\": 240}, \"lines\": [";
  for (int m = 0; m < 999; ++m) s += (m ? ", {\"y\": " : "{\"y\": ") + std::to_string(m * 960) + "}";
  s += "], \"bpm_events\": [";
  for (int i = 0; i < 200; ++i)
    s += (i ? ", {\"y\": " : "{\"y\": ") + std::to_string(i * 4800) + ", \"bpm\": " + std::to_string(140 + i % 20) + "}";
  s += "], \"stop_events\": [";
  for (int i = 0; i < 50; ++i) s += (i ? ", {\"y\": " : "{\"y\": ") + std::to_string(i * 19200 + 60) + ", \"duration\": 120}";
  s += "], \"sound_channels\": [";
  const size_t perChannel = bytes / 40;
  for (int ch = 0; ch < 40; ++ch) {
    s += (ch ? ", " : "") + std::string("{\"name\": \"k") + std::to_string(ch) + ".wav\", \"notes\": [";
    const size_t start = s.size();
    uint64_t y = static_cast<uint64_t>(ch) * 15;
    bool first = true;
    while (s.size() - start < perChannel) {
      y += 15 * (1 + rng() % 8);
      const int x = static_cast<int>(rng() % 9);
      const int l = rng() % 10 == 0 ? 240 : 0;
      s += (first ? "{\"x\": " : ", {\"x\": ") + std::to_string(x) + ", \"y\": " + std::to_string(y) +
           ", \"l\": " + std::to_string(l) + ", \"c\": " + (rng() % 4 == 0 ? "true" : "false") + "}";
      first = false;
    }
    s += "]}";
  }
  s += "]}";
  return s;
}

const std::string &BigBmson() {
  static const std::string path = [] {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/kvo_chart_bench/";
    std::filesystem::create_directories(dir);
    std::string p = dir + "big.bmson";
    std::ofstream(p, std::ios::binary) << MakeBmson(size_t{5} << 20);
    return p;
  }();
  return path;
}

void SetOptions() {
  options = OptionBlock{};
  options.playMode = 1;
  options.keyStyle = 1;
  playModifiers = PlayModifiers{};
  SeedGameRandom(1);
}

void BM_ReadBmsonBytes(benchmark::State &state) {
  const std::string &path = BigBmson();
  std::string bytes;
  for (auto _ : state) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    bytes.clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
    std::fclose(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBmsonBytes)->Unit(benchmark::kMillisecond);

void BM_ScanBmsonHeader(benchmark::State &state) {
  const std::string &path = BigBmson();
  SetOptions();
  SongHeader h;
  for (auto _ : state) {
    ScanHeader(path, h, nullptr);
    benchmark::DoNotOptimize(h.measureCount);
  }
}
BENCHMARK(BM_ScanBmsonHeader)->Unit(benchmark::kMillisecond);

void BM_LoadBmsonFull(benchmark::State &state) {
  const std::string &path = BigBmson();
  int notes = 0;
  for (auto _ : state) {
    SetOptions();
    Chart *c = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    if (!c) {
      state.SkipWithError("the bench chart did not load");
      return;
    }
    notes = c->notes1P;
    FreeChart(c);
  }
  state.counters["notes"] = notes;
}
BENCHMARK(BM_LoadBmsonFull)->Unit(benchmark::kMillisecond);

}  // namespace
