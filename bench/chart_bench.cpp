// Chart loading speed: the header scan against merely reading the bytes, a
// full load of a 200-measure seven-key chart, and a folder of 1,000 charts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "platform/random.h"
#include "settings/option_block.h"

namespace {

const char *const kKeyChannels[8] = {"16", "11", "12", "13", "14", "15", "18", "19"};
const char *const kLongChannels[8] = {"56", "51", "52", "53", "54", "55", "58", "59"};

// A seven-key chart: about 15 notes a measure, long notes, a tempo change
// every 8 measures and a stop every 16, background sounds and pictures.
std::string MakeChart(uint32_t seed, int measures) {
  std::mt19937 rng(seed);
  std::string t;
  t += "#PLAYER 1\n#GENRE Benchmark\n#TITLE Generated " + std::to_string(seed) +
       "\n#ARTIST kvo\n#BPM 150\n#PLAYLEVEL 9\n#RANK 2\n#STAGEFILE stage.bmp\n";
  char line[64];
  for (int i = 1; i < 400; ++i) {
    std::snprintf(line, sizeof line, "#WAV%c%c sound%03d.wav\n",
                  "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i / 36],
                  "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 36], i);
    t += line;
  }
  t += "#BMP01 back.bmp\n#BPM01 175.5\n#STOP01 96\n";
  auto id = [&](std::string &pairs, int slot) {
    int v = 1 + static_cast<int>(rng() % 398);
    pairs[2 * slot] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v / 36];
    pairs[2 * slot + 1] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
  };
  for (int m = 0; m < measures; ++m) {
    std::string bgm(16, '0');
    for (int s = 0; s < 8; s += 2) id(bgm, s);
    std::snprintf(line, sizeof line, "#%03d01:", m);
    t += line + bgm + "\n";
    if (m % 8 == 0) {
      std::snprintf(line, sizeof line, "#%03d03:%02X\n#%03d08:0001\n", m, 120 + m % 64, m);
      t += line;
    }
    if (m % 16 == 8) {
      std::snprintf(line, sizeof line, "#%03d09:0001\n", m);
      t += line;
    }
    if (m % 4 == 0) {
      std::snprintf(line, sizeof line, "#%03d04:01\n", m);
      t += line;
    }
    std::vector<std::string> keys(8, std::string(32, '0'));
    for (int n = 0; n < 15; ++n) id(keys[rng() % 8], static_cast<int>(rng() % 16));
    for (int lane = 0; lane < 8; ++lane) {
      std::snprintf(line, sizeof line, "#%03d%s:", m, kKeyChannels[lane]);
      t += line + keys[lane] + "\n";
    }
    if (m % 4 == 2) {
      for (int lane : {2, 5}) {
        std::string ln(8, '0');
        id(ln, 1);
        id(ln, 2);
        std::snprintf(line, sizeof line, "#%03d%s:", m, kLongChannels[lane]);
        t += line + ln + "\n";
      }
    }
  }
  return t;
}

std::string BenchDir() {
  std::string dir = std::filesystem::temp_directory_path().string() + "/kvo_chart_bench/";
  std::filesystem::create_directories(dir);
  return dir;
}

const std::string &BigChart() {
  static const std::string path = [] {
    std::string p = BenchDir() + "big.bme";
    std::ofstream(p, std::ios::binary) << MakeChart(7, 200);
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

void BM_ReadChartBytes(benchmark::State &state) {
  const std::string &path = BigChart();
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
BENCHMARK(BM_ReadChartBytes);

void BM_ScanHeader(benchmark::State &state) {
  const std::string &path = BigChart();
  SetOptions();
  SongHeader h;
  for (auto _ : state) {
    ScanHeader(path, h, nullptr);
    benchmark::DoNotOptimize(h.measureCount);
  }
}
BENCHMARK(BM_ScanHeader);

void BM_LoadChartFull(benchmark::State &state) {
  const std::string &path = BigChart();
  int notes = 0;
  for (auto _ : state) {
    SetOptions();
    Chart *c = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    notes = c->notes1P;
    FreeChart(c);
  }
  state.counters["notes"] = notes;
}
BENCHMARK(BM_LoadChartFull)->Unit(benchmark::kMicrosecond);

void BM_ScanHeaderFolder(benchmark::State &state) {
  static const std::vector<std::string> paths = [] {
    std::string dir = BenchDir() + "folder/";
    std::filesystem::create_directories(dir);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < 1000; ++i) {
      std::string p = dir + "chart" + std::to_string(i) + ".bms";
      if (!std::filesystem::exists(p)) std::ofstream(p, std::ios::binary) << MakeChart(100 + i, 40 + i % 60);
      out.push_back(p);
    }
    return out;
  }();
  SetOptions();
  SongHeader h;
  for (auto _ : state) {
    for (const std::string &p : paths) {
      ScanHeader(p, h, nullptr);
      benchmark::DoNotOptimize(h.measureCount);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ScanHeaderFolder)->Unit(benchmark::kMillisecond);

// 400 KB of long notes on the seven keys, every lane full at once: the
// per-note random lanes (NOTE 4) against the same load without them.
const std::string &LongNoteChart() {
  static const std::string text = [] {
    std::string t = "#BPM 150\n#LNTYPE 1\n";
    for (int m = 0; t.size() < 400 * 1024; ++m) {
      for (const char *ch : kLongChannels) {
        char head[16];
        std::snprintf(head, sizeof head, "#%03d%s:", m % 1000, ch);
        t += head;
        for (int k = 0; k < 16; ++k) t += "01";
        t += "\n";
      }
    }
    return t;
  }();
  return text;
}

void BM_LoadLongNotes(benchmark::State &state) {
  const std::string &text = LongNoteChart();
  size_t longNotes = 0;
  for (auto _ : state) {
    SetOptions();
    options.note = static_cast<int8_t>(state.range(0));
    Chart *c = LoadChartBytes("/nonexistent-kvo-bench/long.bme", text, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    longNotes = c->longNotes.size();
    FreeChart(c);
  }
  state.counters["longNotes"] = static_cast<double>(longNotes);
}
BENCHMARK(BM_LoadLongNotes)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
