// Resolving names written in another letter case in a folder of many files,
// as a chart's key sounds are found.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace {

void BM_ResolvePathOtherCase(benchmark::State &state) {
  char tmpl[] = "/tmp/kvo_bench_files_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  std::string dir = std::string(tmpl) + "/";
  const int files = static_cast<int>(state.range(0));
  for (int i = 0; i < files; ++i) std::ofstream(dir + "Sound" + std::to_string(i) + ".WAV");
  if (state.range(1)) {
    // A folder unchanged for a while, as a song folder is when its chart loads.
    timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimensat(AT_FDCWD, dir.c_str(), old, 0);
  }
  int i = 0;
  for (auto _ : state) {
    std::string name = "sound" + std::to_string(i++ % files) + ".wav";
    benchmark::DoNotOptimize(ResolvePath(dir, name));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_ResolvePathOtherCase)->Args({100, 0})->Args({1000, 0})->Args({1000, 1});

void BM_ResolvePathExact(benchmark::State &state) {
  char tmpl[] = "/tmp/kvo_bench_files_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  std::string dir = std::string(tmpl) + "/";
  std::ofstream(dir + "kick.wav");
  for (auto _ : state) benchmark::DoNotOptimize(ResolvePath(dir, "kick.wav"));
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_ResolvePathExact);

}  // namespace
