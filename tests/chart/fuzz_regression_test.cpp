// Inputs the fuzzers once crashed on load cleanly, with the options their
// first bytes choose (the same decoding as fuzz/chart_load).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chart_test_util.h"

namespace {

void LoadFuzzInput(const std::string &bytes) {
  ASSERT_GE(bytes.size(), 3u);
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  const bool full = data[0] & 1;
  ChartOptions opts;
  opts.laneArrangement = static_cast<int8_t>((data[0] >> 1) % 5);
  opts.playMode = static_cast<int8_t>(data[1] % 5);
  opts.dpMethod = static_cast<int8_t>((data[1] >> 3) % 3);
  opts.keyStyle = static_cast<int8_t>((data[1] >> 5) & 1);
  opts.scratchVariation = data[2] & 1;
  opts.noteSpeeds = static_cast<uint8_t>((data[2] >> 1) % 3);
  SeedGameRandom(data[2]);
  ChartPtr c(LoadChartBytes(kTestChartPath, std::string_view(bytes).substr(3), full, opts, GameChartRandom()));
  ASSERT_TRUE(c);
  for (const LongNote &ln : c->longNotes) {
    EXPECT_GE(ln.lane, 0);
    EXPECT_LT(ln.lane, kLanes);
  }
}

TEST(FuzzRegressions, StoredInputsLoad) {
  namespace fs = std::filesystem;
  int count = 0;
  for (const auto &entry : fs::directory_iterator(Fixture("fuzz"))) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    if (name.rfind("load-", 0) == 0) {
      LoadFuzzInput(ss.str());
    } else {
      SongHeader h;
      ScanHeaderBytes(kTestChartPath, ss.str(), h, nullptr);
    }
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
