// Helpers of the chart tests: charts from text, options reset between cases.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "platform/random.h"
#include "settings/option_block.h"

struct ChartDeleter {
  void operator()(Chart *c) const { FreeChart(c); }
};
using ChartPtr = std::unique_ptr<Chart, ChartDeleter>;

// A path whose folder does not exist, so no score record is found.
constexpr const char *kTestChartPath = "/nonexistent-kvo-test/song.bms";

inline void ResetChartOptions() {
  options = OptionBlock{};
  options.playMode = 1;
  options.keyStyle = 1;
  playModifiers = PlayModifiers{};
  SeedGameRandom(1);
}

// The chart options of the option block and modifiers the case set.
inline ChartOptions SetOptions() { return ChartOptionsOf(options, playModifiers, ""); }

inline ChartPtr Load(std::string_view text, bool full = true) {
  return ChartPtr(LoadChartBytes(kTestChartPath, text, full, SetOptions(), GameChartRandom()));
}

inline ChartPtr LoadFile(std::string_view path, bool full = true) {
  return ChartPtr(LoadChart(path, full, SetOptions(), GameChartRandom()));
}

// A generator that hands out `values` in order and then 0. draws[0] counts
// the draws made while values lasted, draws[1] those after.
struct ScriptedRandom {
  std::vector<uint32_t> values;
  std::array<uint32_t, 2> draws{};
  ChartRandom Source() {
    return ChartRandom{[](void *self) {
                         auto &r = *static_cast<ScriptedRandom *>(self);
                         const uint32_t used = r.draws[0];
                         if (used < r.values.size()) {
                           ++r.draws[0];
                           return r.values[used];
                         }
                         ++r.draws[1];
                         return 0u;
                       },
                       this};
  }
};

inline std::vector<ChartEvent> EventsOfKind(const Chart &c, int32_t kind) {
  std::vector<ChartEvent> out;
  for (const ChartEvent &e : c.events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

inline std::string Text(const std::array<char, 256> &a) { return a.data(); }
inline std::string Text(const std::array<char, 260> &a) { return a.data(); }

inline std::string Fixture(std::string_view name) {
  return std::string(KVO_SOURCE_DIR) + "/tests/chart/fixtures/" + std::string(name);
}
