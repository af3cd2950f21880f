// A demo chart played through the whole play loop with full autoplay puts
// each key sound and background sound into the mix at its chart time (within
// two ticks plus two frames plus the output buffer), keeps the mix silent
// where the chart has no sound, and plays the key sounds' own waveforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "input/input.h"
#include "platform/headless/audio_headless.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/sound.h"
#include "play/play.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"

namespace {

constexpr int kRate = 44100;  // the demo sounds' own rate: no resampling
constexpr int kFrameMs = 5;   // the manual clock's step per play frame
constexpr int kAutoplayKey = 0x3B;

void WriteWave16(const std::string &path, const std::vector<int16_t> &stereo) {
  const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * 2);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  out.write(reinterpret_cast<const char *>(stereo.data()), dataBytes);
}

// A mono sound buffer (16-bit, the demo's format) as doubles.
std::vector<double> Samples(const SoundBuffer &b) {
  std::vector<double> out;
  if (b.format != SampleFormat::S16) return out;
  const size_t frames = b.Frames();
  out.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (int c = 0; c < b.channels; ++c) {
      int16_t v;
      std::memcpy(&v, b.data.data() + (i * b.channels + c) * 2, 2);
      sum += v;
    }
    out[i] = sum / b.channels;
  }
  return out;
}

// Chart position to milliseconds from the play's start, through the tempo
// events (the play's clock keeps the exact time of each change). The chart
// must have no stops.
struct TempoMap {
  struct Piece {
    int32_t position;
    double ms;
    double bpm;
  };
  std::vector<Piece> pieces;
  explicit TempoMap(const Chart &chart) {
    pieces.push_back({0, 0.0, chart.header.bpm});
    for (const ChartEvent &e : chart.events) {
      double bpm = 0;
      if (e.kind == kKindTempo) bpm = e.value;
      if (e.kind == kKindExtendedTempo) bpm = chart.bpmValue[e.value];
      if (bpm <= 0) continue;
      pieces.push_back({e.position, Ms(e.position), bpm});
    }
  }
  double Ms(int32_t position) const {
    const Piece *p = &pieces.front();
    for (const Piece &q : pieces) {
      if (q.position <= position) p = &q;
    }
    return p->ms + (position - p->position) * 240000.0 / (p->bpm * 1024.0);
  }
  double TickMs(int32_t position) const { return Ms(position + 1) - Ms(position); }
};

class DemoMix : public ::testing::Test {
 protected:
  void SetUp() override {
    options = OptionBlock{};
    playModifiers = PlayModifiers{};
    playStats.fill(0);
    OpenScreen(false);
    PreparePictureSlots();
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
    actionBindings[P1Autoplay].codes[0] = kAutoplayKey;
    ASSERT_EQ(OpenSoundDevice(kRate, 16, 2), 1);
    keySoundVolume = backgroundSoundVolume = 0;
  }
  void TearDown() override {
    if (chart) FreeChart(chart);
    chart = nullptr;
    CloseSoundDevice();
    CloseInput();
    ReleasePictureSlots();
    CloseScreen();
  }
  // Loads the chart at `path`, starts its play and turns full autoplay on.
  void StartAutoplay(const std::string &path) {
    chart = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    ASSERT_NE(chart, nullptr) << path;
    SetupSinglePlay(chart);
    appState = kStatePlay;
    ClearPlayWorkingBlock(runningPlay);
    ClearPlayPhaseFlag(runningPlay);
    SyncWallClock();
    RunPlayFrame(0, chart);  // first call: the chart's files load
    HeadlessPullSound(kRate);
    SyncWallClock();
    RunPlayFrame(0, chart);  // second call: waits out the loading screen, then the clock starts
    startMs = runningPlay.refTime;
    ASSERT_EQ(startMs, HeadlessClockNow());
    mix.clear();
    Pull();
    for (int i = 0; i < 3; ++i) TapKey(kAutoplayKey);  // scratch, even columns, all
    ASSERT_EQ(playStats[kStatAutoplayMode], 3);
  }
  static void SyncWallClock() {
    const uint32_t ms = HeadlessClockNow();
    LocalTime t{2026, 1, 1, 4, 12, 0, 0, 0};
    t.milliseconds = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.hour = 12 + static_cast<int>(ms / 3600000 % 12);
    HeadlessSetLocalTime(t);
  }
  bool Playing() const { return appState == kStatePlay; }
  // Pulls the mix up to the clock's time plus one frame: the sound a frame
  // starts begins at the frame's own time.
  void Pull() {
    const uint32_t elapsed = HeadlessClockNow() - startMs + kFrameMs;
    const size_t want = static_cast<size_t>(std::llround(elapsed * (kRate / 1000.0)));
    const size_t have = mix.size() / 2;
    if (want <= have) return;
    std::vector<int16_t> chunk = HeadlessPullSound(static_cast<int>(want - have));
    mix.insert(mix.end(), chunk.begin(), chunk.end());
  }
  void Frame() {
    HeadlessAdvanceClock(kFrameMs);
    SyncWallClock();
    RunPlayFrame(0, chart);
    Pull();
  }
  void TapKey(int code) {
    HeadlessKeyDown(code);
    Frame();
    HeadlessKeyUp(code);
    Frame();
  }
  // Sum of squares of the mono mix in millisecond `ms`.
  double Energy(long ms) const {
    if (ms < 0) return 0;
    const size_t a = static_cast<size_t>(std::llround(ms * (kRate / 1000.0)));
    const size_t b = static_cast<size_t>(std::llround((ms + 1) * (kRate / 1000.0)));
    double sum = 0;
    for (size_t i = a; i < b && 2 * i + 1 < mix.size(); ++i) {
      const double m = (mix[2 * i] + mix[2 * i + 1]) / 2.0;
      sum += m * m;
    }
    return sum;
  }
  double Mono(size_t frame) const {
    if (2 * frame + 1 >= mix.size()) return 0;
    return (mix[2 * frame] + mix[2 * frame + 1]) / 2.0;
  }

  Chart *chart = nullptr;
  uint32_t startMs = 0;
  std::vector<int16_t> mix;  // stereo, from the play's first frame
};

TEST_F(DemoMix, AutoplayedDemoChartSoundsEveryEventAtItsTime) {
  const std::string path = std::string(KVO_GAME_DIR) + "/demo/neon_steps/neon_steps_7k.bml";
  ASSERT_TRUE(std::filesystem::exists(path)) << "the demo charts are generated into " << KVO_GAME_DIR;
  ASSERT_NO_FATAL_FAILURE(StartAutoplay(path));
  for (int lane = 0; lane < 8; ++lane) ASSERT_EQ(playStats[kStatLaneAuto + lane], 1) << lane;

  // Sound events (notes, long-note heads, background sounds) grouped by the
  // tick they start at, and the decoded key sounds as the play loaded them,
  // before the play's end hands the slots back.
  std::map<int32_t, std::vector<int>> starts;
  for (const ChartEvent &e : chart->events) {
    if (e.kind < 16 || e.kind == kKindBackgroundSound) starts[e.position].push_back(e.value);
  }
  ASSERT_FALSE(chart->longNotes.empty());
  for (const LongNote &ln : chart->longNotes) starts[ln.start].push_back(ln.value);
  std::map<int, std::vector<double>> sound;
  for (const auto &[position, ids] : starts) {
    for (int id : ids) {
      if (sound.count(id)) continue;
      ASSERT_EQ(soundSlots[id].status, kSlotLoaded) << "sound " << id;
      sound[id] = Samples(*soundSlots[id].buffer);
      ASSERT_FALSE(sound[id].empty()) << "sound " << id;
    }
  }

  for (int limit = 200000 / kFrameMs; Playing() && limit > 0; --limit) Frame();
  ASSERT_EQ(appState, kStatePlayEnd);
  EXPECT_EQ(playStats[kStatSaveAllowed], 0);
  for (int slot = kStatCount; slot < kStatCount + 12; ++slot) EXPECT_EQ(playStats[slot], 0) << slot;

  const std::string wav = std::string(KVO_BINARY_DIR) + "/demo_mix_neon_steps_7k.wav";
  WriteWave16(wav, mix);
  std::printf("mix written to %s (%.2f s)\n", wav.c_str(), mix.size() / 2.0 / kRate);

  for (const ChartEvent &e : chart->events) ASSERT_NE(e.kind, kKindStop) << "the time model has no stops";
  const TempoMap tempo(*chart);
  ASSERT_GT(tempo.pieces.size(), 1u);  // the demo changes tempo at measure 11
  ASSERT_GT(starts.size(), 50u);
  const int bufferMs = static_cast<int>(std::ceil(SoundOutputBufferFrames() * 1000.0 / kRate));
  // The trigger waits for the clock to pass the event by two ticks; the frame
  // judges by the position taken at the end of the frame before (one frame),
  // and the frame grid adds up to one more.
  auto tolerance = [&](int32_t position) {
    return static_cast<int>(std::ceil(2 * tempo.TickMs(position))) + 2 * kFrameMs + bufferMs;
  };

  // Silence from the start to the first sound (the lead-in measure and the
  // measure without sounds), and the first sound within its tolerance.
  const int32_t first = starts.begin()->first;
  const double firstMs = tempo.Ms(first);
  ASSERT_GT(firstMs, 1000.0);
  int peakBefore = 0;
  const size_t firstFrame = static_cast<size_t>(firstMs * kRate / 1000.0);
  for (size_t i = 0; i < 2 * firstFrame && i < mix.size(); ++i) peakBefore = std::max(peakBefore, std::abs(mix[i]));
  EXPECT_EQ(peakBefore, 0) << "sound before the chart's first at " << firstMs << " ms";

  // The first event's sounds against the mix: normalised cross-correlation
  // over lags from 20 ms early to 60 ms late, over the sounds' first 100 ms
  // (the next event is a quarter beat later).
  double gain = 0;
  {
    const std::vector<int> &ids = starts.begin()->second;
    std::vector<double> ref(static_cast<size_t>(kRate / 10), 0.0);
    for (int id : ids) {
      const std::vector<double> &s = sound[id];
      for (size_t i = 0; i < ref.size() && i < s.size(); ++i) ref[i] += s[i];
    }
    double refNorm = 0;
    for (double v : ref) refNorm += v * v;
    ASSERT_GT(refNorm, 0.0);
    double best = -2, bestGain = 0;
    long bestLag = 0;
    for (long lag = -kRate / 50; lag <= kRate * 6 / 100; ++lag) {
      const long at = static_cast<long>(firstFrame) + lag;
      if (at < 0) continue;
      double dot = 0, mixNorm = 0;
      for (size_t i = 0; i < ref.size(); ++i) {
        const double m = Mono(static_cast<size_t>(at) + i);
        dot += m * ref[i];
        mixNorm += m * m;
      }
      if (mixNorm <= 0) continue;
      const double rho = dot / std::sqrt(refNorm * mixNorm);
      if (rho > best) {
        best = rho;
        bestLag = lag;
        bestGain = dot / refNorm;
      }
    }
    const double lagMs = bestLag * 1000.0 / kRate;
    std::printf("first event (%zu sounds) at %.1f ms: correlation %.4f at lag %.2f ms, gain %.3f\n", ids.size(),
                firstMs, best, lagMs, bestGain);
    EXPECT_GT(best, 0.98);
    EXPECT_GE(lagMs, 0.0);
    EXPECT_LE(lagMs, tolerance(first));
    EXPECT_GT(bestGain, 0.2);
    EXPECT_LT(bestGain, 1.5);
    gain = std::max(bestGain, 0.2);
  }

  // Every event whose sound stands out from what is already sounding: an
  // energy onset (the mean energy of 4 ms four times that of the 12 ms
  // before, which spans a period of the lowest bass note) between the
  // event's time and its tolerance. Checked are the events whose sounds'
  // first 4 ms bring at least eight times the energy the mix had per 4 ms
  // just before them.
  constexpr int kPreMs = 12, kPostMs = 4;
  size_t checked = 0, skipped = 0;
  double worstLag = 0, sumLag = 0;
  for (const auto &[position, ids] : starts) {
    const double expected = tempo.Ms(position);
    const long e0 = static_cast<long>(std::floor(expected));
    double attack = 0;
    for (int id : ids) {
      const std::vector<double> &s = sound[id];
      for (size_t i = 0; i < s.size() && i < static_cast<size_t>(kRate * kPostMs / 1000); ++i) attack += s[i] * s[i];
    }
    double before = 0;
    for (long ms = e0 - kPreMs; ms < e0; ++ms) before += Energy(ms) * kPostMs / kPreMs;
    if (gain * gain * attack < 8 * before) {
      ++skipped;
      continue;
    }
    ++checked;
    long onset = -1;
    for (long ms = e0 - 20; ms <= e0 + 60; ++ms) {
      double pre = 0, post = 0;
      for (long k = ms - kPreMs; k < ms; ++k) pre += Energy(k) / kPreMs;
      for (long k = ms; k < ms + kPostMs; ++k) post += Energy(k) / kPostMs;
      if (post > 4 * pre + 1e4) {
        onset = ms;
        break;
      }
    }
    ASSERT_GE(onset, 0) << "no onset near " << expected << " ms (tick " << position << ")";
    const double lag = onset - expected;
    EXPECT_GE(lag, -1.0) << "tick " << position;
    EXPECT_LE(lag, tolerance(position)) << "tick " << position;
    worstLag = std::max(worstLag, lag);
    sumLag += lag;
  }
  std::printf("onsets: %zu events checked, %zu masked by sounds already playing; lag mean %.2f ms, worst %.2f ms "
              "(tolerance %d ms at the first tempo)\n",
              checked, skipped, sumLag / std::max<size_t>(checked, 1), worstLag, tolerance(first));
  EXPECT_GT(checked, starts.size() / 3);

  // Every event's own waveform, masked or not: the mix against the sum of
  // the sounds the event starts (their first 20 ms), at the lags the
  // tolerance allows. The best normalised correlation there must be clear
  // and the mix must carry the sounds at full volume (key and background
  // volume 0 dB, the output stage flat).
  {
    const size_t window = kRate / 50;
    double minRho = 2, sumRho = 0, minGain = 10, maxGain = 0;
    for (const auto &[position, ids] : starts) {
      std::vector<double> ref(window, 0.0);
      for (int id : ids) {
        const std::vector<double> &s = sound[id];
        for (size_t i = 0; i < window && i < s.size(); ++i) ref[i] += s[i];
      }
      double refNorm = 0;
      for (double v : ref) refNorm += v * v;
      ASSERT_GT(refNorm, 0.0);
      const long at0 = static_cast<long>(tempo.Ms(position) * kRate / 1000.0);
      double best = -2, bestGain = 0;
      for (long lag = -kRate / 1000; lag <= tolerance(position) * kRate / 1000; ++lag) {
        double dot = 0, mixNorm = 0;
        for (size_t i = 0; i < window; ++i) {
          const double m = Mono(static_cast<size_t>(at0 + lag) + i);
          dot += m * ref[i];
          mixNorm += m * m;
        }
        if (mixNorm <= 0) continue;
        const double rho = dot / std::sqrt(refNorm * mixNorm);
        if (rho > best) {
          best = rho;
          bestGain = dot / refNorm;
        }
      }
      EXPECT_GT(best, 0.3) << "tick " << position;
      EXPECT_GT(bestGain, 0.75) << "tick " << position;
      EXPECT_LT(bestGain, 1.3) << "tick " << position;
      minRho = std::min(minRho, best);
      sumRho += best;
      minGain = std::min(minGain, bestGain);
      maxGain = std::max(maxGain, bestGain);
    }
    std::printf("waveforms: %zu events, correlation min %.3f mean %.3f, gain %.3f to %.3f\n", starts.size(), minRho,
                sumRho / starts.size(), minGain, maxGain);
  }

  // After the last sound has run out the mix is silent again.
  double lastEnd = 0;
  for (const auto &[position, ids] : starts) {
    for (int id : ids) lastEnd = std::max(lastEnd, tempo.Ms(position) + sound[id].size() * 1000.0 / kRate);
  }
  const size_t tailFrame = static_cast<size_t>((lastEnd + 2 * tolerance(first)) * kRate / 1000.0);
  int peakAfter = 0;
  for (size_t i = 2 * tailFrame; i < mix.size(); ++i) peakAfter = std::max(peakAfter, std::abs(mix[i]));
  EXPECT_LT(2 * tailFrame, mix.size()) << "the play ended before its last sound";
  EXPECT_EQ(peakAfter, 0);
}

}  // namespace

// Every demo chart, played whole under autoplay, peaks below -1 dBFS: the
// demo songs leave headroom instead of clipping the mix.
TEST_F(DemoMix, EveryDemoChartPeaksBelowMinusOneDbfs) {
  const std::string demo = std::string(KVO_GAME_DIR) + "/demo";
  std::vector<std::string> charts;
  for (const auto &song : std::filesystem::directory_iterator(demo))
    for (const auto &f : std::filesystem::directory_iterator(song.path())) {
      const std::string ext = f.path().extension().string();
      if (ext == ".bms" || ext == ".bme" || ext == ".bml") charts.push_back(f.path().string());
    }
  std::sort(charts.begin(), charts.end());
  ASSERT_GE(charts.size(), 6u);
  const int limit = static_cast<int>(std::lround(32768 * std::pow(10.0, -1.0 / 20)));
  for (const std::string &path : charts) {
    ASSERT_NO_FATAL_FAILURE(StartAutoplay(path));
    for (int frames = 200000 / kFrameMs; Playing() && frames > 0; --frames) Frame();
    EXPECT_FALSE(Playing()) << path;
    HeadlessAdvanceClock(3000);  // the last sounds ring out
    Pull();
    int peak = 0;
    size_t fullScale = 0;
    for (int16_t v : mix) {
      peak = std::max(peak, std::abs(int{v}));
      fullScale += v == 32767 || v == -32768;
    }
    std::printf("%s: peak %.2f dBFS, %zu full-scale samples\n", path.c_str(), 20 * std::log10(peak / 32768.0),
                fullScale);
    EXPECT_LT(peak, limit) << path;
    EXPECT_EQ(fullScale, 0u) << path;
    FreeChart(chart);
    chart = nullptr;
  }
}
