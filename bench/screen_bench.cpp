// Cost of loading a large chart's files (key sounds and pictures) through the
// chart resources, against decoding the same files alone; and the cost of
// drawing one play frame: a dense 14-key double-play screen with a
// two-picture BGA, beams, flares, long notes, judgement words and combos, on
// the plain and the textured path, with the default skin of the game folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "audio/key_sound_pool.h"
#include "platform/bmp.h"
#include "chart/chart.h"
#include "frame_reference.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

namespace {

// The game folder beside the bench program's folder (build/bench/kvo_bench).
std::string GameFolder() {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/game/";
}

struct PlayScene {
  explicit PlayScene(bool textured) {
    hwEffects = textured;
    options.hwEffect = textured;
    programFolder = GameFolder();
    options.skin.fill('\0');
    OpenDisplay();
    LoadSkin();
    PreparePictureSlots();
    chart = std::make_unique<Chart>();
    // Two pictures: a base and a keyed layer.
    for (int n : {1, 2}) {
      PictureSlot &slot = pictureSlots[n];
      slot.surface = Surface::Create(256, 256);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) slot.surface->Row(y)[x] = n == 2 && (x / 16 + y / 16) % 2 ? 0 : x * 0x10101 ^ y;
      slot.surface->SetColorKey(0, 0);
      slot.width = slot.height = 256;
      slot.state = 1;
      chart->bga[n] = BgaDefinition{1, n, 0, 0, 256, 256, 0, 0};
    }
    playModifiers.bytes.fill(0);
    playStats.fill(0);
    options.playMode = 3;
    options.keyStyle = 1;
    options.view = 0;
    options.panel = 0;
    options.bgaStyle = 1;
    options.background = 1;
    options.comboType = 1;
    options.comboSize = 0;
    options.dpStyle = 1;
    runningPlay = PlayState{};
    runningPlay.keyCount = 7;
    runningPlay.twoGroups = 1;
    runningPlay.scroll = {400, 400};
    runningPlay.playPosition = 8192;
    runningPlay.layout.half = false;
    ComputeLayout(runningPlay.layout, runningPlay.keyCount, 0);
    ResetPlayScreen();
    playStats[kStatGauge] = 8000;
    playStats[kStatClearThreshold] = 3000;
    playStats[kStatMaxRaw] = 100000;
    playStats[kStatRaw] = 40000;
    playStats[kStatScoreBase] = 200000;
    chart->header.measureCount = 64;
    for (int m = 0; m <= 64; ++m) chart->measureStart[m] = 1024 + 1024 * m;
    chart->lengthMs = 100000;
    runningPlay.measureIndex = 7;
    for (int lane = 0; lane < 16; ++lane) {
      if (lane % 8 == 0 && lane) continue;
      LongNote ln{};
      ln.start = 8192 + 100 + 40 * lane;
      ln.end = ln.start + 500;
      ln.lane = lane;
      ln.speed = 1.0f;
      chart->longNotes.push_back(ln);
    }
  }
  ~PlayScene() {
    ReleasePictureSlots();
    DestroyAllImages();
    ReleaseSkin();
    CloseDisplay();
    programFolder.clear();
  }
  void Frame(uint32_t frame) {
    // Every lane pressed, flashing and judged now and then.
    for (int lane = 0; lane < 16; ++lane) {
      playStats[kStatLaneDown + lane] = (frame + lane) % 3 != 0;
      if ((frame + lane) % 40 == 0) playStats[kStatLaneFlash + lane] = 1;
    }
    if (frame % 30 == 0) playStats[kStatJudgeShown] = 1 + 10 * (frame / 30 % 6);
    playStats[kStatCombo] = static_cast<int32_t>(100 + frame / 10);
    playStats[kStatMaxCombo] = playStats[kStatCombo];
    DrawBga(*chart, 1, 2);
    DrawPanel(runningPlay);
    DrawLanes(runningPlay.layout);
    DrawKeys(runningPlay.layout);
    DrawBeams(playStats, runningPlay.layout, 1, 7);
    DrawMeasureLines(runningPlay, *chart, 0);
    // About 30 notes per lane on screen: one every 32 ticks.
    const int phase = static_cast<int>((runningPlay.playPosition % 256) / 8);
    for (int lane = 0; lane < 16; ++lane) {
      for (int32_t t = 16 + lane; t < 1050; t += 32) DrawNote(JudgeLineY() - t * 400 / 1000, lane, phase, runningPlay.layout);
    }
    Candidates none{};
    DrawFlaresAndJudgements(playStats, runningPlay.layout, none);
    DrawCombo(runningPlay.layout, 0, playStats[kStatCombo], playStats[kStatMaxCombo]);
    DrawGauges(runningPlay.playPosition, playStats);
    DrawScore(runningPlay, playStats);
  }
  std::unique_ptr<Chart> chart;
};

void BM_PlayFrameDraw(benchmark::State &state) {
  const bool textured = state.range(0) != 0;
  PlayScene scene(textured);
  if (!PlaySurface) {
    state.SkipWithError("no skin in the game folder (build kvo_assets)");
    return;
  }
  HeadlessSetClockReadStep(0);
  uint32_t frame = 0;
  frame_reference::RunAgainstMemcpy(state, [&] {
    HeadlessAdvanceClock(1);
    if (textured) BeginScene();
    scene.Frame(frame++);
    if (textured) EndScene();
    benchmark::DoNotOptimize(backBuffer->Pixel(320, 240));
  });
  state.SetLabel(textured ? "textured" : "plain");
}
BENCHMARK(BM_PlayFrameDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);


// --- Loading a chart's files ---------------------------------------------------

void Put16(std::ofstream &o, uint32_t v) { o.put(static_cast<char>(v)).put(static_cast<char>(v >> 8)); }
void Put32(std::ofstream &o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// 0.25 s of a decaying tone, 44.1 kHz 16-bit mono.
void WriteWave(const std::string &path, int pitch) {
  const uint32_t frames = 11025;
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  Put32(o, 36 + frames * 2);
  o.write("WAVEfmt ", 8);
  Put32(o, 16);
  Put16(o, 1);
  Put16(o, 1);
  Put32(o, 44100);
  Put32(o, 88200);
  Put16(o, 2);
  Put16(o, 16);
  o.write("data", 4);
  Put32(o, frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = std::sin(i * 0.01 * pitch) * 12000.0 * (1.0 - static_cast<double>(i) / frames);
    Put16(o, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
}

// A 256 x 256 24-bit picture.
void WriteBmp(const std::string &path, int seed) {
  const uint32_t w = 256, h = 256, row = w * 3, size = row * h;
  std::ofstream o(path, std::ios::binary);
  o.write("BM", 2);
  Put32(o, 54 + size);
  Put32(o, 0);
  Put32(o, 54);
  Put32(o, 40);
  Put32(o, w);
  Put32(o, h);
  Put16(o, 1);
  Put16(o, 24);
  Put32(o, 0);
  Put32(o, size);
  Put32(o, 2835);
  Put32(o, 2835);
  Put32(o, 0);
  Put32(o, 0);
  std::vector<char> pixels(size);
  for (uint32_t i = 0; i < size; ++i) pixels[i] = static_cast<char>((i * 7 + static_cast<uint32_t>(seed) * 13) >> 3);
  o.write(pixels.data(), size);
}

struct ResourceSet {
  std::string dir;
  std::unique_ptr<Chart> chart;
};

const ResourceSet &Resources() {
  static ResourceSet *set = [] {
    auto *s = new ResourceSet;
    s->dir = std::filesystem::temp_directory_path().string() + "/kvo_bench_res_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(s->dir);
    std::atexit([] { std::filesystem::remove_all(Resources().dir); });
    s->chart = std::make_unique<Chart>();
    std::snprintf(s->chart->header.folder.data(), s->chart->header.folder.size(), "%s", s->dir.c_str());
    // 1,295 OGG key sounds (ids 01-ZZ), one file and one slot each: forty
    // tones encoded once with oggenc, each copied under its names.
    for (int k = 0; k < 40; ++k) {
      const std::string base = s->dir + "tone" + std::to_string(k);
      WriteWave(base + ".wav", 1 + k);
      const std::string cmd = "oggenc -Q -q 5 -o '" + base + ".ogg' '" + base + ".wav' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "screen_bench: oggenc failed\n");
    }
    for (int i = 1; i < kKeySoundIds; ++i) {
      const std::string name = "k" + std::to_string(i) + ".ogg";
      std::filesystem::copy_file(s->dir + "tone" + std::to_string(i % 40) + ".ogg", s->dir + name);
      s->chart->wavFile[i] = name;
    }
    for (int j = 1; j <= 200; ++j) {
      const std::string name = "p" + std::to_string(j) + ".bmp";
      WriteBmp(s->dir + name, j);
      s->chart->bmpFile[j] = name;
    }
    return s;
  }();
  return *set;
}

void ReleaseResources() {
  for (int i = 0; i < kKeySoundSlots; ++i) FreeSound(i);
  ReleasePictureSlots();
  PreparePictureSlots();
}

void BM_LoadChartResources(benchmark::State &state) {
  const ResourceSet &res = Resources();
  OpenSoundDevice(44100, 16, 2);
  hwEffects = false;
  options.bgaStyle = 1;
  options.movie = 3;
  PreparePictureSlots();
  using Clock = std::chrono::steady_clock;
  double loadSeconds = 0, decodeSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReleaseResources();
    res.chart->bga.fill(BgaDefinition{});
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(LoadChartResources(*res.chart));
    const auto t1 = Clock::now();
    state.PauseTiming();
    // The same files decoded alone on this one core, nothing kept.
    const auto t2 = Clock::now();
    for (int i = 1; i < kKeySoundSlots; ++i) benchmark::DoNotOptimize(DecodeKeySound(res.dir + res.chart->wavFile[i]));
    for (int j = 1; j <= 200; ++j) benchmark::DoNotOptimize(LoadBmpFile(res.dir + res.chart->bmpFile[j]));
    const auto t3 = Clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    decodeSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1000 * loadSeconds / n;
  state.counters["decode_ms"] = 1000 * decodeSeconds / n;
  state.counters["load_vs_decode"] = loadSeconds / decodeSeconds;
  state.counters["workers"] = KeySoundPool::WorkerCount(kKeySoundSlots);
  ReleaseResources();
  CloseSoundDevice();
}
BENCHMARK(BM_LoadChartResources)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
