// Scroll time and lane cover in whole plays: the time a note is visible over
// the open part of the lanes, as the draw places it frame by frame, for each
// scroll mode and tempo; the reference tempos of a chart; the note-speed and
// cover keys; and the panel's visible-time figure.
#include "play_harness.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "chart/tempo_map.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/settings.h"

namespace playtest {
namespace {

// Notes on lane 1 every half measure of measures 2-9 (none enters the
// lanes before the play has begun); the tempo changes to
// #BPM01 at measure `changeAt` (none when 0).
std::string HalfMeasureNotes(const std::string &head, int changeAt) {
  std::string text = head + "#WAV01 a.wav\n";
  for (int m = 2; m <= 9; ++m) {
    char line[32];
    std::snprintf(line, sizeof line, "#%03d11:0101\n", m);
    text += line;
  }
  if (changeAt > 0) {
    char line[32];
    std::snprintf(line, sizeof line, "#%03d08:01\n", changeAt);
    text += line;
  }
  return text;
}

class ScrollTime : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav");
  }
  void TearDown() override {
    ResetScrollSettings();
    scrollTime = ScrollTimeState{};
    PlayHarness::TearDown();
  }
  void Begin(const std::string &text) {
    Load(text);
    ASSERT_NE(chart, nullptr);
    SetupSinglePlay(chart);
    Start(kStatePlay);
  }
  // Plays to the end and gives, per note position, the ms from the frame the
  // note is first drawn below the top cover to the frame it first reaches
  // the lift's edge, placed as the draw places it.
  std::map<uint32_t, int> VisibleTimes() {
    std::map<uint32_t, uint32_t> entered;
    std::map<uint32_t, bool> above;
    std::map<uint32_t, int> out;
    const int32_t top = kFieldHeight - LaneCoverTopPixels(), bottom = LaneCoverBottomPixels();
    while (Playing()) {
      const uint32_t now = HeadlessClockNow();
      for (const ChartEvent &e : chart->events) {
        if (e.kind != 1 || out.count(e.position)) continue;
        const int32_t d = FallDistance(DrawnTicksAhead(runningPlay, e.position), runningPlay.scroll[0], e.speed, false);
        // Counted from a frame that showed it above the top, so the speed's
        // first frame (before it reaches its target) counts nothing.
        if (d > top) above[e.position] = true;
        else if (above.count(e.position) && !entered.count(e.position)) entered[e.position] = now;
        if (d <= bottom && entered.count(e.position)) out[e.position] = static_cast<int>(now - entered[e.position]);
      }
      Frame();
    }
    return out;
  }
};

TEST_F(ScrollTime, ReferenceTemposOfAChart) {
  // 100 BPM for the lead-in and measure 0 (4.8 s), 150 for four measures
  // (6.4 s), 300 for six (4.8 s): 300 runs through the most measures, 150
  // the longest time.
  std::string text = "#BPM 100\n#BPM01 150\n#BPM02 300\n#WAV01 a.wav\n#00108:01\n#00508:02\n#01011:01\n";
  Load(text);
  ASSERT_NE(chart, nullptr);
  const TempoMap map = BuildTempoMap(*chart);
  EXPECT_FLOAT_EQ(StartTempo(map), 100.0f);
  EXPECT_FLOAT_EQ(MainTempo(map), 150.0f);
  EXPECT_FLOAT_EQ(HighestTempo(map), 300.0f);
  ASSERT_EQ(chart->measureStart[1], 2048);
  EXPECT_NEAR(TempoMapMs(map, 2048), 4800.0, 1e-6);
  EXPECT_NEAR(TempoMapMs(map, 6144), 4800.0 + 6400.0, 1e-6);
  EXPECT_NEAR(TempoMapMs(map, 6144 + 512), 11200.0 + 400.0, 1e-6);
  // A tempo reached at the chart's end is held for no time: no one's
  // highest. A tie of time held goes to the tempo reached first.
  TempoMap atEnd;
  atEnd.spans = {{0, 120.0f, 0.0}, {2048, 999.0f, 4000.0}};
  atEnd.end = 2048;
  EXPECT_FLOAT_EQ(HighestTempo(atEnd), 120.0f);
  TempoMap tie;
  tie.spans = {{0, 200.0f, 0.0}, {1024, 100.0f, 1200.0}, {2048, 200.0f, 3600.0}};
  tie.end = 3072;  // 200 BPM: 1.2 s twice; 100 BPM: 2.4 s
  EXPECT_FLOAT_EQ(MainTempo(tie), 200.0f);
  EXPECT_NEAR(TempoMapMs(tie, -512), -600.0, 1e-6) << "before 0 the first tempo goes on";

  // The play takes the tempo of its mode.
  for (const auto &[mode, bpm] : std::map<int, float>{{1, 100.0f}, {2, 150.0f}, {3, 300.0f}, {4, 100.0f}}) {
    scrollMode = mode;
    Begin(text);
    EXPECT_FLOAT_EQ(scrollTime.referenceBpm, bpm) << mode;
    EXPECT_EQ(scrollTime.constant, mode == kScrollConstant) << mode;
  }
}

TEST_F(ScrollTime, EveryModeGivesTheVisibleTimeAtItsTempo) {
  // Charts held at 150 and at 300 BPM: in every mode a note is visible for
  // SCROLLTIME ms, within a frame, whatever the chart's tempo.
  scrollTimeMs = 800;
  for (const char *bpm : {"150", "300"}) {
    for (int mode = kScrollStartTempo; mode <= kScrollConstant; ++mode) {
      scrollMode = mode;
      Begin(HalfMeasureNotes(std::string("#BPM ") + bpm + "\n", 0));
      const std::map<uint32_t, int> times = VisibleTimes();
      ASSERT_EQ(times.size(), 16u) << bpm << " mode " << mode;
      for (const auto &[position, ms] : times) EXPECT_NEAR(ms, 800, 3) << bpm << " mode " << mode << " " << position;
    }
  }
  // The ladder keeps its speed: at 1x a 150 BPM note falls 420 px in
  // 420 * 1000 / 250 ticks, 2625 ms.
  scrollMode = kScrollLadder;
  Begin(HalfMeasureNotes("#BPM 150\n", 0));
  for (const auto &[position, ms] : VisibleTimes()) EXPECT_NEAR(ms, 2625, 3) << position;
}

TEST_F(ScrollTime, TempoChangeFromOneFiftyToThreeHundred) {
  // 150 BPM, then 300 from measure 4: the constant mode keeps every note,
  // those falling across the change too, visible for SCROLLTIME; the start
  // tempo's speed makes the 300 BPM notes twice as fast, the highest tempo's
  // makes the 150 BPM ones twice as slow.
  const std::string text = HalfMeasureNotes("#BPM 150\n#BPM01 300\n", 4);
  struct Case {
    int mode;
    int before, after;  // expected ms for notes at 150 and at 300 BPM
  } cases[] = {
      {kScrollConstant, 1000, 1000},
      {kScrollStartTempo, 1000, 500},
      {kScrollMainTempo, 1000, 500},  // 8 s at 150 (with the lead-in), 4.8 s at 300
      {kScrollHighestTempo, 2000, 1000},
  };
  for (const Case &c : cases) {
    scrollMode = c.mode;
    Begin(text);
    const int32_t change = chart->measureStart[4];
    const std::map<uint32_t, int> times = VisibleTimes();
    ASSERT_EQ(times.size(), 16u) << c.mode;
    int fallenAtTheNewTempo = 0;
    for (const auto &[position, ms] : times) {
      const double enteredAt = TempoMapMs(scrollTime.tempoMap, position) - ms;  // rough: where it came in
      if (c.mode == kScrollConstant) {
        EXPECT_NEAR(ms, 1000, 3) << "constant " << position;
      } else if (static_cast<int32_t>(position) < change) {
        EXPECT_NEAR(ms, c.before, 3) << c.mode << " " << position;
      } else if (enteredAt >= TempoMapMs(scrollTime.tempoMap, change)) {
        EXPECT_NEAR(ms, c.after, 3) << c.mode << " " << position;
        ++fallenAtTheNewTempo;
      }
    }
    if (c.mode != kScrollConstant) {
      EXPECT_GE(fallenAtTheNewTempo, 8) << c.mode;
    }
  }
}

TEST_F(ScrollTime, NoteSpeedKeysStepTheVisibleTime) {
  actionBindings[P1NoteSpeedUp].codes[0] = 0x50;
  actionBindings[P1NoteSpeedDown].codes[0] = 0x51;
  scrollMode = kScrollStartTempo;
  scrollTimeMs = 1000;
  Begin(HalfMeasureNotes("#BPM 150\n", 0));
  const int32_t at1000 = runningPlay.scrollTarget[0];
  // 420 px over 1000 ms at 150 BPM: 640 ticks.
  EXPECT_EQ(at1000, 656);
  TapKey(0x50);
  EXPECT_EQ(scrollTimeMs, 1000 - kScrollTimeStepMs);
  EXPECT_GT(runningPlay.scrollTarget[0], at1000);
  EXPECT_EQ(runningPlay.scrollTarget[1], runningPlay.scrollTarget[0]);
  TapKey(0x51);
  TapKey(0x51);
  EXPECT_EQ(scrollTimeMs, 1000 + kScrollTimeStepMs);
  EXPECT_FLOAT_EQ(options.speed1, 1.0f) << "the ladder speed is left alone";
  for (int i = 0; i < 200; ++i) TapKey(0x51);
  EXPECT_EQ(scrollTimeMs, kScrollTimeMaxMs);
  // The tempo keys change the rate of the play: the visible time holds.
  actionBindings[TempoUp].codes[0] = 0x52;
  const int32_t before = runningPlay.scrollTarget[0];
  TapKey(0x52);
  EXPECT_EQ(runningPlay.tempo, 11);
  EXPECT_NEAR(runningPlay.scrollTarget[0], before * 10.0 / 11.0, 1.0);
  // Whole pixels per 1000 ticks: within a hundredth at this slow a speed.
  EXPECT_NEAR(VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]), kScrollTimeMaxMs, kScrollTimeMaxMs / 100);
}

TEST_F(ScrollTime, AReplaysSpeedKeysLeaveTheWatchersVisibleTime) {
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  static int frames;
  frames = 0;
  PlaybackFeeder old = playbackFeeder;
  playbackFeeder = [](PlayState &, int, Chart &) { ForceAction(P1NoteSpeedUp, ++frames % 4 == 1); };
  actionBindings[P1NoteSpeedUp].codes[0] = 0x50;
  scrollMode = kScrollConstant;
  scrollTimeMs = 900;
  Begin(HalfMeasureNotes("#BPM 150\n", 0));
  const int32_t target = runningPlay.scrollTarget[0];
  for (int i = 0; i < 40; ++i) Frame();
  playbackFeeder = old;
  EXPECT_GT(frames, 30);
  EXPECT_EQ(scrollTimeMs, 900);
  EXPECT_EQ(runningPlay.scrollTarget[0], target);
}

TEST_F(ScrollTime, CoverKeysMoveTheCoversAndTheFigureFollows) {
  actionBindings[P1NoteSpeedUp].codes[0] = 0x50;
  actionBindings[P1NoteSpeedDown].codes[0] = 0x51;
  actionBindings[P1SpKey].codes[0] = 0x53;
  playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  std::vector<int> recorded;
  static std::vector<int> *sink;
  sink = &recorded;
  inputRecorder = [](int code, uint32_t, uint32_t) { sink->push_back(code); };
  laneCoverTop = 100;
  Begin(HalfMeasureNotes("#BPM 150\n", 0));
  ASSERT_TRUE(scrollTime.keysOn);
  // The ladder speed at 1x: the figure is the time over the open lanes.
  const int32_t full = VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]);
  EXPECT_NEAR(full, 2625 * 378 / 420, 2);
  HeadlessKeyDown(0x53);
  Frame();
  TapKey(0x51);  // speed down with SP KEY: the top cover's edge goes down
  TapKey(0x51);
  EXPECT_EQ(laneCoverTop, 100 + 2 * kLaneCoverStep);
  TapKey(0x50);
  EXPECT_EQ(laneCoverTop, 100 + kLaneCoverStep);
  Down(0);  // the scratch held too: the lift
  Frame();
  TapKey(0x50);
  EXPECT_EQ(laneCoverBottom, kLaneCoverStep);
  Up(0);
  HeadlessKeyUp(0x53);
  Frame();
  EXPECT_FLOAT_EQ(options.speed1, 1.0f);
  EXPECT_TRUE(std::find(recorded.begin(), recorded.end(), 152) == recorded.end());
  EXPECT_TRUE(std::find(recorded.begin(), recorded.end(), 153) == recorded.end());
  const int32_t open = kFieldHeight - LaneCoverTopPixels() - LaneCoverBottomPixels();
  EXPECT_NEAR(VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]), 2625 * open / 420, 2);
  // The figure is what a note shows: measured over the rest of the play.
  const int32_t figure = VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]);
  for (const auto &[position, ms] : VisibleTimes()) EXPECT_NEAR(ms, figure, 3) << position;
  // Without SP KEY the keys step the speed as ever.
  Begin(HalfMeasureNotes("#BPM 150\n", 0));
  TapKey(0x50);
  EXPECT_FLOAT_EQ(options.speed1, 1.2f);
  inputRecorder = nullptr;
}

TEST_F(ScrollTime, UnderTheScrollTimeTheCoverChangesTheSpeed) {
  actionBindings[P1NoteSpeedDown].codes[0] = 0x51;
  actionBindings[P1SpKey].codes[0] = 0x53;
  scrollMode = kScrollConstant;
  scrollTimeMs = 1200;
  laneCoverTop = 500;
  Begin(HalfMeasureNotes("#BPM 150\n#BPM01 300\n", 4));
  EXPECT_NEAR(VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]), 1200, 2);
  const int32_t before = runningPlay.scrollTarget[0];
  HeadlessKeyDown(0x53);
  Frame();
  for (int i = 0; i < 10; ++i) TapKey(0x51);
  HeadlessKeyUp(0x53);
  EXPECT_EQ(laneCoverTop, 600);
  EXPECT_LT(runningPlay.scrollTarget[0], before);
  EXPECT_NEAR(VisibleTimeMs(runningPlay, runningPlay.scrollTarget[0]), 1200, 2);
  for (const auto &[position, ms] : VisibleTimes()) EXPECT_NEAR(ms, 1200, 3) << position;
}

}  // namespace
}  // namespace playtest
