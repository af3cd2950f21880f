// Reading profile files: one key of a skin-sized file, and the whole settings
// file as start-up reads it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "platform/profile.h"
#include "settings/settings.h"

namespace {

std::string MakeFolder() {
  char tmpl[] = "/tmp/kvo_bench_profile_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  return std::string(tmpl) + "/";
}

void BM_ReadProfileIntFromSkinSizedFile(benchmark::State &state) {
  std::string dir = MakeFolder(), path = dir + "skin.rsk";
  {
    std::ofstream out(path);
    for (int s = 0; s < 10; ++s) {
      out << "[SECTION" << s << "]\r\n";
      for (int k = 0; k < 40; ++k) out << "KVOKEY" << k << "=" << k * 7 << "," << k << ",32,32\r\n";
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadProfileInt("section9", "kvokey39", path));
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_ReadProfileIntFromSkinSizedFile);

void BM_ReadSettings(benchmark::State &state) {
  std::string dir = MakeFolder();
  programFolder = dir;
  settingsPath = dir + "kvo.ini";
  ReadSettings(settingsPath);
  WriteSettings();  // a full file with every key
  for (auto _ : state) benchmark::DoNotOptimize(ReadSettings(settingsPath));
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_ReadSettings);

}  // namespace
