// Song list speed on a library of 10,000 charts in 1,000 song folders, made
// once from the demo and fixture charts (their real sizes) with a score record
// for every second chart: the list from its cache, the list by a disk scan on
// one thread and on a pool, and merely reading the same chart bytes on one
// core as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kChartsPerFolder = 10;

struct Library {
  std::string jukebox;
  std::vector<std::string> charts;
};

std::vector<std::string> SourceCharts() {
  std::vector<std::string> out;
  namespace fs = std::filesystem;
  for (const char *root : {KVO_GAME_DIR "/demo", KVO_SOURCE_DIR "/tests/chart/fixtures"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (it->is_regular_file() && (ext == ".bms" || ext == ".bme" || ext == ".bml")) out.push_back(it->path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A record as the results screen leaves it after a few plays.
std::string Record(int n) {
  std::string r = "[INFO]\r\nPLAYCOUNT=" + std::to_string(3 + n % 17) + "\r\nBEMUSICID=1A2B3C4D\r\n";
  if (n % 3 == 0) r += "CLEARCOUNT=" + std::to_string(1 + n % 5) + "\r\n";
  r += "[SCORE]\r\n";
  for (int i = 1; i <= 1 + n % 10; ++i)
    r += std::to_string(i) + "=KVO :" + std::to_string(1000000 + i) +
         ":7..:1234: 900: 200:  80:  30:  10:   4:Q1W2E3R4T5Y6U7I8:NORMAL\r\n";
  return r;
}

const Library &BenchLibrary() {
  static const Library lib = [] {
    Library l;
    std::string root = std::filesystem::temp_directory_path().string() + "/kvo_library_bench/";
    l.jukebox = root + "jukebox/";
    std::vector<std::string> sources = SourceCharts();
    if (sources.empty()) std::abort();
    std::vector<std::string> bytes(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) ReadWholeFile(sources[i], bytes[i]);
    bool made = FileExists(root + "made-v1");
    if (!made) std::filesystem::remove_all(root);
    for (int f = 0; f < kFolders; ++f) {
      std::string folder = l.jukebox + "song" + std::to_string(f) + "/";
      if (!made) std::filesystem::create_directories(folder);
      for (int c = 0; c < kChartsPerFolder; ++c) {
        int n = f * kChartsPerFolder + c;
        const std::string &src = sources[static_cast<size_t>(n) % sources.size()];
        std::string path = folder + "chart" + std::to_string(c) + src.substr(src.size() - 4);
        if (!made) {
          std::ofstream(path, std::ios::binary) << bytes[static_cast<size_t>(n) % sources.size()];
          if (n % 2 == 0) std::ofstream(ChartRecordPath(path), std::ios::binary) << Record(n);
        }
        l.charts.push_back(path);
      }
    }
    if (!made) std::ofstream(root + "made-v1") << "library of " << kFolders * kChartsPerFolder << " charts\n";
    return l;
  }();
  return lib;
}

void SetUp() {
  options = OptionBlock{};
  groupList = {BenchLibrary().jukebox, std::string(kAllJukebox)};
  groupCount = 2;
}

void BM_BuildSongListCached(benchmark::State &state) {
  SetUp();
  const std::string &jb = BenchLibrary().jukebox;
  BuildSongList(true, jb);  // writes the cache
  int charts = 0;
  for (auto _ : state) {
    BuildSongList(false, jb);
    charts = 0;
    for (const SongFolder &f : songList) charts += f.chartCount;
  }
  state.counters["charts"] = charts - 2;  // without the special entries
  FreeSongList();
}
BENCHMARK(BM_BuildSongListCached)->Unit(benchmark::kMillisecond);

// Argument: scan threads (0 lets the scan choose by the machine's cores).
void BM_BuildSongListScan(benchmark::State &state) {
  SetUp();
  const std::string &jb = BenchLibrary().jukebox;
  songScanThreads = static_cast<int>(state.range(0));
  for (auto _ : state) BuildSongList(true, jb);
  songScanThreads = 0;
  state.counters["threads"] = state.range(0) ? static_cast<double>(state.range(0))
                                             : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  FreeSongList();
}
BENCHMARK(BM_BuildSongListScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same chart files read whole on one core.
void BM_ReadLibraryChartBytes(benchmark::State &state) {
  const Library &lib = BenchLibrary();
  std::string bytes;
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const std::string &p : lib.charts) {
      ReadWholeFile(p, bytes);
      total += static_cast<int64_t>(bytes.size());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_ReadLibraryChartBytes)->Unit(benchmark::kMillisecond);

}  // namespace
