// Frame statistics: the switch and the variable turn them on, each state's
// frames are summed up by their own times (nearest-rank percentiles), and
// frames run by the state machine count under the state they began in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_stats.h"

namespace {

struct StatsOff {
  ~StatsOff() {
    ResetFrameStats();
    SetFrameStatsEnabled(false);
  }
};

TEST(FrameStats, TheSwitchAndTheVariableTurnThemOn) {
  StatsOff off;
  struct Case {
    std::vector<std::string> args;
    const char *env;
    bool on;
    std::vector<std::string> left;
  } cases[] = {
      {{}, nullptr, false, {}},
      {{"song/a.bme"}, "1", true, {"song/a.bme"}},
      {{"song/a.bme"}, "0", false, {"song/a.bme"}},
      {{"--stats", "song/a.bme"}, nullptr, true, {"song/a.bme"}},
      {{"song/a.bme", "--stats"}, "0", true, {"song/a.bme"}},
  };
  for (Case &c : cases) {
    EXPECT_EQ(TakeFrameStatsSwitch(c.args, c.env), c.on);
    EXPECT_EQ(FrameStatsEnabled(), c.on);
    EXPECT_EQ(c.args, c.left);
  }
}

TEST(FrameStats, EachStateGetsItsRateAndPercentiles) {
  StatsOff off;
  SetFrameStatsEnabled(true);
  ResetFrameStats();
  // Play: 98 frames of 1 ms, one of 5 ms, one of 40 ms (100 frames, 0.143 s).
  for (int i = 0; i < 98; ++i) FrameStatsRecord(4, 1000);
  FrameStatsRecord(4, 5000);
  FrameStatsRecord(4, 40000);
  // Title: two frames of 2 and 4 ms; an unnamed state id.
  FrameStatsRecord(1, 4000);
  FrameStatsRecord(1, 2000);
  FrameStatsRecord(30, 500);
  const std::string report = FrameStatsReport();
  EXPECT_EQ(report,
            "{\"state\":\"title\",\"id\":1,\"frames\":2,\"seconds\":0.006,\"fps\":333.3,\"p50_ms\":2.000,"
            "\"p99_ms\":4.000,\"worst_ms\":4.000}\n"
            "{\"state\":\"play\",\"id\":4,\"frames\":100,\"seconds\":0.143,\"fps\":699.3,\"p50_ms\":1.000,"
            "\"p99_ms\":5.000,\"worst_ms\":40.000}\n"
            "{\"state\":\"state_30\",\"id\":30,\"frames\":1,\"seconds\":0.001,\"fps\":2000.0,\"p50_ms\":0.500,"
            "\"p99_ms\":0.500,\"worst_ms\":0.500}\n");
  ResetFrameStats();
  EXPECT_EQ(FrameStatsReport(), "");
}

TEST(FrameStats, TicksCountEachFrameUnderTheStateItBeganIn) {
  StatsOff off;
  SetFrameStatsEnabled(true);
  ResetFrameStats();
  // Three frames of the title, then two of the play; the last frame is still
  // running and not counted.
  for (int8_t state : {1, 1, 1, 4, 4, 4}) FrameStatsTick(state);
  const std::string report = FrameStatsReport();
  EXPECT_NE(report.find("\"state\":\"title\",\"id\":1,\"frames\":3,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"state\":\"play\",\"id\":4,\"frames\":2,"), std::string::npos) << report;
  // Off: ticks keep nothing.
  ResetFrameStats();
  SetFrameStatsEnabled(false);
  for (int8_t state : {1, 1, 1}) FrameStatsTick(state);
  EXPECT_EQ(FrameStatsReport(), "");
}

}  // namespace
