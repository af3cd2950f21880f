// Whole plays on the headless backend: a chart written to a temporary folder
// with generated key sounds, the manual clock stepped one millisecond per
// frame, keys pressed and released between frames, and the mix pulled after
// every frame so each sound's first frame can be found.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "chart/chart.h"
#include "input/input.h"
#include "platform/headless/audio_headless.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "play/play.h"
#include "settings/option_block.h"

namespace playtest {

constexpr int kRate = 48000;
constexpr int kFramesPerMs = kRate / 1000;
constexpr int kLaneKeyBase = 0x10;  // lane n is scan code 0x10 + n
constexpr int kAutoplayKey = 0x3B;
constexpr int kCancelKey = 0x01;

// 16-bit mono square wave of `ms` milliseconds.
inline void WriteSquareWave(const std::string &path, int ms, int hz) {
  const int frames = kRate * ms / 1000;
  std::vector<int16_t> pcm(frames);
  for (int i = 0; i < frames; ++i) pcm[i] = ((i * hz * 2 / kRate) % 2) ? 12000 : -12000;
  const uint32_t dataBytes = static_cast<uint32_t>(frames * 2);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  out.write(reinterpret_cast<const char *>(pcm.data()), dataBytes);
}

class PlayHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string(KVO_BINARY_DIR) + "/tests-play-tmp/" + info->test_suite_name() + "." + info->name() + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    options = OptionBlock{};
    playModifiers = PlayModifiers{};
    options.playMode = 1;
    options.keyStyle = 1;
    options.comboType = 1;
    options.speed1 = options.speed2 = 1.0f;
    options.gaugeLevel = 1;
    appActive = true;
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(100000);
    HeadlessResetInput();
    ResetInputState();
    ASSERT_TRUE(OpenInput());
    for (ActionBindings &b : actionBindings) b = ActionBindings{};
    for (int lane = 0; lane < 16; ++lane) actionBindings[P1Scratch + lane].codes[0] = kLaneKeyBase + lane;
    actionBindings[P1Autoplay].codes[0] = kAutoplayKey;
    actionBindings[CursorCancel].codes[0] = kCancelKey;
    ASSERT_EQ(OpenSoundDevice(kRate, 16, 2), 1);
    keySoundVolume = backgroundSoundVolume = 0;
  }
  void TearDown() override {
    if (chart) FreeChart(chart);
    chart = nullptr;
    CloseSoundDevice();
    CloseInput();
    for (Chart *&c : courseCharts) c = nullptr;
  }

  // Writes the chart and loads it as the game does before a play.
  Chart *Load(const std::string &text) {
    if (chart) FreeChart(chart);
    const std::string path = dir + "chart.bme";
    std::ofstream(path, std::ios::binary) << text;
    chart = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    return chart;
  }
  void Wav(const std::string &name, int ms = 20, int hz = 1000) { WriteSquareWave(dir + name, ms, hz); }

  // The first two calls of a play in `state`, after the set-up of its kind.
  void Start(int8_t state, int stageNumber = 0) {
    appState = state;
    stage = stageNumber;
    ClearPlayWorkingBlock(runningPlay);
    ClearPlayPhaseFlag(runningPlay);
    SyncWallClock();
    RunPlayFrame(stage, chart);  // first call
    HeadlessPullSound(kFramesPerMs * 2000);  // drop anything before the play
    mix.clear();
    framePosition.clear();
    startMs = HeadlessClockNow();
    SyncWallClock();
    RunPlayFrame(stage, chart);  // second call and the first frame
    Pull();
  }
  bool Playing() const {
    return appState == kStatePlay || appState == kStateEndlessPlay || appState == kStateCoursePlay;
  }
  // The wall clock kept in step with the manual clock (noon plus the
  // manual clock's milliseconds), as on a machine whose timer is honest.
  static void SyncWallClock() {
    const uint32_t ms = HeadlessClockNow();
    LocalTime t{2026, 1, 1, 4, 12, 0, 0, 0};
    t.milliseconds = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.hour = 12 + static_cast<int>(ms / 3600000 % 12);
    HeadlessSetLocalTime(t);
  }
  // One frame one millisecond later.
  void Frame() {
    HeadlessAdvanceClock(1);
    SyncWallClock();
    framePosition.push_back(runningPlay.playPosition);
    RunPlayFrame(stage, chart);
    Pull();
  }
  void Pull() {
    std::vector<int16_t> chunk = HeadlessPullSound(kFramesPerMs);
    mix.insert(mix.end(), chunk.begin(), chunk.end());
  }
  // Frames until the clock has reached `tick` (the next frame judges at it).
  void RunTo(uint32_t tick) {
    while (Playing() && runningPlay.playPosition < tick) Frame();
  }
  void RunToEnd(int limit = 60000) {
    while (Playing() && limit-- > 0) Frame();
  }
  void Down(int lane) { HeadlessKeyDown(kLaneKeyBase + lane); }
  void Up(int lane) { HeadlessKeyUp(kLaneKeyBase + lane); }
  // A press of one frame at the current position.
  void Tap(int lane) {
    Down(lane);
    Frame();
    Up(lane);
    Frame();
  }
  void TapKey(int code) {
    HeadlessKeyDown(code);
    Frame();
    HeadlessKeyUp(code);
    Frame();
  }
  int32_t Count(int judgement, int side = 0) const { return playStats[StatCountSlot(judgement, side)]; }
  int32_t AllCounts() const {
    int32_t total = 0;
    for (int slot = kStatCount; slot < kStatCount + 12; ++slot) total += playStats[slot];
    return total;
  }
  // Frames (1 ms each, counted from the second call) where a sound begins
  // after at least `quietMs` of silence.
  std::vector<size_t> Onsets(int quietMs = 5) const {
    std::vector<size_t> out;
    const size_t perMs = kFramesPerMs * 2;
    int quiet = quietMs;
    for (size_t ms = 0; ms * perMs < mix.size(); ++ms) {
      bool loud = false;
      for (size_t i = ms * perMs; i < (ms + 1) * perMs && i < mix.size(); ++i) loud |= std::abs(mix[i]) > 200;
      if (loud && quiet >= quietMs) out.push_back(ms);
      quiet = loud ? 0 : quiet + 1;
    }
    return out;
  }
  // The frame (index into framePosition, as Onsets counts) in which an
  // event at `tick` fires: the first whose starting position is past tick + 1.
  size_t FiringFrame(uint32_t tick) const {
    for (size_t i = 0; i < framePosition.size(); ++i) {
      if (framePosition[i] > tick + 1) return i + 1;
    }
    return SIZE_MAX;
  }

  std::string dir;
  Chart *chart = nullptr;
  int stage = 0;
  std::vector<int16_t> mix;             // stereo, one millisecond per frame
  std::vector<uint32_t> framePosition;  // playPosition at the start of each frame
  uint32_t startMs = 0;
};

}  // namespace playtest
