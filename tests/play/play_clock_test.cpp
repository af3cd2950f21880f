// The tick clock follows every tempo change and stop of the chart: each
// background sound fires within two ticks plus one frame of the time the
// chart tool computes for it (after the one lead-in measure), and sounds.
#include "play_harness.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace playtest {
namespace {

// Every background sound's ideal time as kvo-chart prints it.
std::vector<double> ToolTimes(const std::string &chartPath) {
  std::vector<double> out;
  const std::string command = std::string("\"") + KVO_CHART_TOOL + "\" \"" + chartPath + "\"";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string json;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) json.append(buffer, n);
  pclose(pipe);
  const size_t events = json.find("\"events\"");
  if (events == std::string::npos) return out;
  const std::string list = json.substr(events, json.find("\"longNotes\"") - events);
  // One object per event, without nesting.
  for (size_t open = list.find('{'); open != std::string::npos; open = list.find('{', open + 1)) {
    const std::string object = list.substr(open, list.find('}', open) - open);
    if (object.find("\"kind\": 512,") == std::string::npos) continue;
    const size_t at = object.find("\"timeMs\": ");
    if (at != std::string::npos) out.push_back(std::strtod(object.c_str() + at + 10, nullptr));
  }
  return out;
}

class PlayClock : public PlayHarness {};

TEST_F(PlayClock, BackgroundSoundsFollowTempoChangesAndStops) {
  Wav("a.wav", 20, 1000);
  // 150 BPM, then 75 (channel 03), then 300 (channel 08), a stop of one
  // measure at 300 BPM, background sounds in every measure.
  Load("#PLAYER 1\n#BPM 150\n#BPM01 300\n#STOP01 192\n#WAV01 a.wav\n#00001:0101\n#00103:4B\n"
       "#00101:00010001\n#00208:01\n#00201:0101\n#00209:0001\n#00301:0101\n");
  ASSERT_NE(chart, nullptr);
  const std::vector<double> ideal = ToolTimes(dir + "chart.bme");
  ASSERT_EQ(ideal.size(), 8u);
  SetupSinglePlay(chart);
  Start(kStatePlay);
  const uint32_t zero = HeadlessClockNow();
  std::vector<size_t> backgroundEvents;
  for (size_t i = 0; i < chart->events.size(); ++i) {
    if (chart->events[i].kind == kKindBackgroundSound) backgroundEvents.push_back(i);
  }
  ASSERT_EQ(backgroundEvents.size(), ideal.size());
  std::vector<int64_t> fired(backgroundEvents.size(), -1);
  std::vector<float> bpmAt(backgroundEvents.size(), 0);
  bool sawStop = false;
  while (Playing()) {
    const float bpmBefore = runningPlay.bpm;
    Frame();
    sawStop |= runningPlay.stopActive;
    for (size_t k = 0; k < backgroundEvents.size(); ++k) {
      if (fired[k] < 0 && chart->events[backgroundEvents[k]].hidden) {
        // A frame acts on the position read at the end of the frame before.
        fired[k] = static_cast<int64_t>(HeadlessClockNow() - zero) - 1;
        bpmAt[k] = std::min(bpmBefore, runningPlay.bpm);
      }
    }
  }
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(appState, kStatePlayEnd);
  const double leadIn = 1024 * 240000.0 / (150 * 1024);  // measure 0 at 150 BPM
  for (size_t k = 0; k < fired.size(); ++k) {
    ASSERT_GE(fired[k], 0) << k;
    const double expected = leadIn + ideal[k];
    const double twoTicks = 2 * 240000.0 / (bpmAt[k] * 1024.0);
    EXPECT_GE(fired[k], expected - 1.0) << "sound " << k;
    EXPECT_LE(fired[k], expected + twoTicks + 1.0) << "sound " << k << " at " << expected;
  }
  // Each one sounds in the frame it fired.
  const std::vector<size_t> onsets = Onsets();
  ASSERT_EQ(onsets.size(), fired.size());
  for (size_t k = 0; k < fired.size(); ++k) EXPECT_EQ(static_cast<int64_t>(onsets[k]), fired[k] + 1) << k;
}

TEST_F(PlayClock, StopOf192UnitsAt120BpmHoldsThePositionTwoSeconds) {
  Wav("a.wav", 20, 1000);
  Load("#PLAYER 1\n#BPM 120\n#STOP01 192\n#WAV01 a.wav\n#00009:01\n#00101:01\n");
  SetupSinglePlay(chart);
  Start(kStatePlay);
  const uint32_t zero = HeadlessClockNow();
  uint32_t at = 0;
  for (const ChartEvent &e : chart->events) {
    if (e.kind == kKindStop) at = static_cast<uint32_t>(e.position);
  }
  ASSERT_GE(at, 1024u);  // measure 0, after 2000 ms of lead-in
  while (Playing() && !runningPlay.stopActive) Frame();
  ASSERT_TRUE(runningPlay.stopActive);
  // Held at the stop's own position ...
  EXPECT_EQ(runningPlay.playPosition, at);
  while (Playing() && runningPlay.stopActive) {
    Frame();
    if (runningPlay.stopActive) {
      EXPECT_EQ(runningPlay.playPosition, at);
    }
  }
  // ... until two seconds after the clock reached it.
  EXPECT_NEAR(static_cast<double>(HeadlessClockNow() - zero), at * 2000.0 / 1024 + 2000.0, 2.0);
  Frame();
  EXPECT_GT(runningPlay.playPosition, at);
  EXPECT_LT(runningPlay.playPosition, at + 4);
}

TEST(TickClock, FormulaAndJudgementMilliseconds) {
  PlayState s;
  s.refPosition = 1000;
  s.refTime = 50;
  s.bpm = 120.0f;
  s.tempo = 10;
  EXPECT_EQ(ClockPosition(s, 50 + 2000), 1000u + 1024u);  // one measure in two seconds
  s.tempo = 5;
  EXPECT_EQ(ClockPosition(s, 50 + 2000), 1000u + 512u);
  s.tempo = 20;
  EXPECT_EQ(ClockPosition(s, 50 + 1000), 1000u + 1024u);
  // Judgement milliseconds ignore the tempo.
  EXPECT_EQ(TicksToMs(1024, 120.0f), 2000);
  EXPECT_EQ(TicksToMs(100, 234.375f), 100);
  EXPECT_EQ(TicksToMs(1, 130.0f), 1);  // 1.80: truncated
  EXPECT_EQ(TicksToMs(5, 0.0f), 0);   // no division by a zero tempo
  s.bpm = -10.0f;
  EXPECT_EQ(ClockPosition(s, 5000), s.refPosition);
}

}  // namespace
}  // namespace playtest
