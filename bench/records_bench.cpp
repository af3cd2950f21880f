// Saving a score record (ten ranking lines, a new second place) beside
// writing the same bytes atomically alone, on disk (/tmp, argument 0) and in
// memory (/dev/shm, argument 1); the song list's quick read of a
// record beside parsing the whole profile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "chart/chart.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

struct RecordFixture {
  std::string dir, chartPath, record, before, after;
  Chart *chart = nullptr;
  PlayStats stats{};
  // inMemory: in /dev/shm, where fsync costs nothing and the save's own work shows.
  // `oldLines`: ERROR lines the record already holds (never moved again).
  explicit RecordFixture(bool inMemory = false, int oldLines = 0) {
    char disk[] = "/tmp/kvo_bench_records_XXXXXX", shm[] = "/dev/shm/kvo_bench_records_XXXXXX";
    char *tmpl = inMemory ? shm : disk;
    if (!mkdtemp(tmpl)) std::abort();
    dir = std::string(tmpl) + "/";
    chartPath = dir + "song.bme";
    std::string text = "#TITLE bench\n#BPM 150\n";
    for (int m = 1; m < 200; ++m) text += "#" + std::to_string(100000 + m * 100 + 11).substr(1) + ":01020304\n";
    WriteFileAtomic(chartPath, text);
    options.scoreFolder = 0;
    options.name = {'B', 'E', 'N', 'C', 0};
    unrankedCounter = 0;
    chart = LoadChart(chartPath, false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
    if (!chart) std::abort();
    record = chart->header.scorePath.data();
    stats[kStatMaxRaw] = stats[kStatScoreBase] = 200000;
    stats[kStatSaveAllowed] = 1;
    stats[kStatNotes] = 796;
    stats[StatCountSlot(kYell, 0)] = 700;
    stats[StatCountSlot(kYell2, 0)] = 96;
    for (int i = 0; i < 10; ++i) {
      stats[kStatRaw] = 190000 - 10000 * i;
      SaveChartRecord(stats, chart);
    }
    if (oldLines > 0) {
      std::string text;
      ReadWholeFile(record, text);
      text += "[ERROR]\n";
      for (int k = 0; k < oldLines; ++k) text += std::to_string(11 + k) + "=old" + std::to_string(k) + "\n";  // 12 bytes a line
      WriteFileAtomic(record, text);
    }
    stats[kStatRaw] = 185000;  // between the first and the second
    ReadWholeFile(record, before);
    SaveChartRecord(stats, chart);
    ReadWholeFile(record, after);
    if (lastRank != 2) std::abort();
  }
  void Restore() const {
    int fd = open(record.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || write(fd, before.data(), before.size()) != static_cast<ssize_t>(before.size())) std::abort();
    close(fd);
  }
  ~RecordFixture() {
    FreeChart(chart);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// Arguments: in memory (1) or on disk (0); lines the record holds beyond its
// ranking. A save reads the record once into a table, so 20,000 lines cost
// little more than 10.
void BM_SaveChartRecord(benchmark::State &state) {
  RecordFixture f(state.range(0) == 1, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    SaveChartRecord(f.stats, f.chart);
  }
  if (lastRank != 2) state.SkipWithError("the new score did not take place 2");
}
BENCHMARK(BM_SaveChartRecord)
    ->Args({0, 10})
    ->Args({1, 10})
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMicrosecond);

// The reference: the saved record's bytes written atomically, nothing else.
void BM_WriteRecordAtomic(benchmark::State &state) {
  RecordFixture f(state.range(0) == 1);
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    WriteFileAtomic(f.record, f.after);
  }
}
BENCHMARK(BM_WriteRecordAtomic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReadRecordSummary(benchmark::State &state) {
  RecordFixture f;
  RecordSummary s;
  for (auto _ : state) {
    ReadRecordSummary(f.record, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ReadRecordSummary);

// The reference: the whole profile read and parsed, the same keys looked up.
void BM_ReadRecordProfile(benchmark::State &state) {
  RecordFixture f;
  for (auto _ : state) {
    ProfileDocument doc;
    LoadProfile(f.record, doc);
    std::string v;
    benchmark::DoNotOptimize(ProfileGet(doc, "INFO", "PLAYCOUNT", v));
    benchmark::DoNotOptimize(ProfileGet(doc, "INFO", "CLEARCOUNT", v));
    benchmark::DoNotOptimize(ProfileGet(doc, "SCORE", "1", v));
  }
}
BENCHMARK(BM_ReadRecordProfile);

}  // namespace
