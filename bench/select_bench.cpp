// One frame of the song-select screen (tick and draw) on a 10,000-chart list
// with Japanese titles, with a still cursor and while the cursor moves every
// frame, beside a frame that draws only the select background; and one
// preview step on a chart with 1,000 key sounds while the worker decodes
// them, beside the same step once every sample is loaded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_reference.h"
#include "app/app_state.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "settings/option_block.h"

namespace {

std::string GameFolder() {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/game/";
}

// "曲" and a number: every title differs, so nothing is shared between rows.
std::string JapaneseTitle(int i) {
  return "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\x9B\xB2 No." + std::to_string(i) + " \xE3\x80\x9C\xE6\x98\x9F\xE3\x80\x9C";
}

struct SelectScene {
  SelectScene() {
    options = OptionBlock{};
    hwEffects = false;
    programFolder = GameFolder();
    OpenDisplay();
    LoadSkin();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(100000);
    HeadlessResetInput();
    DefaultBindings();
    OpenInput();
    AcquireInput(true);
    appActive = true;
    running = true;
    appState = 2;
    backgroundId = 2;
    groupList = {"/bench/a/", "/bench/b/", std::string(kAllJukebox)};
    groupCount = 3;
    currentGroup = groupList[0];
    currentGroupIndex = 0;
    songList.clear();
    for (int i = 0; i < 10000; ++i) {
      SongFolder f;
      f.path = "/bench/a/" + std::to_string(i) + "/";
      SongHeader h{};
      std::snprintf(h.filePath.data(), h.filePath.size(), "*bench%d", i);
      std::snprintf(h.title.data(), h.title.size(), "%s", JapaneseTitle(i).c_str());
      std::snprintf(h.artist.data(), h.artist.size(), "artist %d", i);
      std::snprintf(h.genre.data(), h.genre.size(), "genre %d", i % 50);
      h.player = 1;
      h.bpm = 150;
      h.playLevel = static_cast<int8_t>(i % 12);
      h.rank = 2;
      f.charts = {h, h};
      f.chartCount = 2;
      songList.push_back(f);
    }
    SongFolder special;
    special.charts.resize(2);
    std::snprintf(special.charts[0].filePath.data(), 256, "*SCN");
    std::snprintf(special.charts[1].filePath.data(), 256, "*RND");
    special.chartCount = 2;
    songList.push_back(special);
    songCount = static_cast<int>(songList.size());
    listValid = true;
    ResetSongSelect();
    songSelect.cursor = 5000;
  }
  ~SelectScene() {
    ResetSongSelect();
    songList.clear();
    songCount = 0;
    listValid = false;
    CloseInput();
    ReleaseSkin();
    CloseDisplay();
    running = false;
  }
  void Frame() {
    HeadlessAdvanceClock(16);
    std::string chart;
    benchmark::DoNotOptimize(SongSelectTick("", chart));
    if (running) SongSelectDraw("");
  }
};

void BM_SelectFrame_Still(benchmark::State &state) {
  SelectScene scene;
  for (int i = 0; i < 60; ++i) scene.Frame();  // the intro has run out
  frame_reference::RunAgainstMemcpy(state, [&] { scene.Frame(); });
}
BENCHMARK(BM_SelectFrame_Still)->Unit(benchmark::kMicrosecond);

void BM_SelectFrame_Scrolling(benchmark::State &state) {
  SelectScene scene;
  for (int i = 0; i < 60; ++i) scene.Frame();
  HeadlessKeyDown(actionBindings[CursorDown].codes[0]);
  for (int i = 0; i < 60; ++i) scene.Frame();  // the repeat runs every frame by now
  const int before = songSelect.cursor;
  frame_reference::RunAgainstMemcpy(state, [&] { scene.Frame(); });
  state.counters["moves_per_frame"] =
      static_cast<double>((songSelect.cursor - before + songCount) % songCount) / static_cast<double>(state.iterations());
  HeadlessKeyUp(actionBindings[CursorDown].codes[0]);
}
BENCHMARK(BM_SelectFrame_Scrolling)->Unit(benchmark::kMicrosecond);

// Reference: the background alone, as every screen draws it.
void BM_SelectFrame_BackgroundOnly(benchmark::State &state) {
  SelectScene scene;
  scene.Frame();
  frame_reference::RunAgainstMemcpy(state, [] { DrawBackground(); });
}
BENCHMARK(BM_SelectFrame_BackgroundOnly)->Unit(benchmark::kMicrosecond);

// A chart of 1,000 key sounds, one note each, 16 to a measure, each sound a
// small WAVE file of its own.
std::string PreviewChartFolder() {
  const std::string dir = "/tmp/kvo_bench_preview_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::string text = "#PLAYER 1\n#BPM 240\n";
  auto b36 = [](int v) {
    const char *d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string{d[v / 36], d[v % 36]};
  };
  std::vector<char> wave(44 + 8820, 0);
  std::memcpy(wave.data(), "RIFF", 4);
  const uint32_t riff = 36 + 8820, fmt = 16, rate = 44100, bytes = 88200, data = 8820;
  std::memcpy(wave.data() + 4, &riff, 4);
  std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
  std::memcpy(wave.data() + 16, &fmt, 4);
  const uint16_t pcm = 1, ch = 1, align = 2, bits = 16;
  std::memcpy(wave.data() + 20, &pcm, 2);
  std::memcpy(wave.data() + 22, &ch, 2);
  std::memcpy(wave.data() + 24, &rate, 4);
  std::memcpy(wave.data() + 28, &bytes, 4);
  std::memcpy(wave.data() + 32, &align, 2);
  std::memcpy(wave.data() + 34, &bits, 2);
  std::memcpy(wave.data() + 36, "data", 4);
  std::memcpy(wave.data() + 40, &data, 4);
  for (int i = 1; i <= 1000; ++i) {
    const std::string name = "s" + std::to_string(i) + ".wav";
    text += "#WAV" + b36(i) + " " + name + "\n";
    std::ofstream(dir + name, std::ios::binary).write(wave.data(), static_cast<std::streamsize>(wave.size()));
  }
  for (int m = 0; m < 63; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d11:", m);
    std::string line = head;
    for (int k = 0; k < 16; ++k) {
      const int id = m * 16 + k + 1;
      line += id <= 1000 ? b36(id) : "00";
    }
    text += line + "\n";
  }
  std::ofstream(dir + "c.bme", std::ios::binary) << text;
  return dir;
}

void RunPreviewSteps(benchmark::State &state, bool loadedFirst) {
  const std::string dir = PreviewChartFolder();
  HeadlessSetClockReadStep(0);
  HeadlessSetClock(100000);
  OpenSoundDevice(44100, 16, 2);
  appState = 2;
  Chart *chart = LoadChart(dir + "c.bme", true, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
  PreviewStart(*chart);
  if (loadedFirst) {
    for (int i = 1; i <= 1000; ++i) LoadSound(i, dir + chart->wavFile[i]);
    PreviewStart(*chart);
  }
  int64_t steps = 0;
  for (auto _ : state) {
    HeadlessAdvanceClock(16);
    benchmark::DoNotOptimize(PreviewStep(*chart));
    if (preview.ended) {
      state.PauseTiming();
      FreeChart(chart);
      chart = LoadChart(dir + "c.bme", true, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
      PreviewStart(*chart);
      state.ResumeTiming();
    }
    ++steps;
  }
  int loaded = 0;
  for (int i = 1; i <= 1000; ++i) loaded += soundSlots[i].status == kSlotLoaded;
  state.counters["slots_loaded"] = loaded;
  PreviewStop();
  StopPreviewWorker();
  FreeChart(chart);
  CloseSoundDevice();
  appState = 0;
  std::filesystem::remove_all(dir);
}

void BM_PreviewStep(benchmark::State &state) { RunPreviewSteps(state, false); }
BENCHMARK(BM_PreviewStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// Reference: every sample already loaded, the worker idle.
void BM_PreviewStep_AllLoaded(benchmark::State &state) { RunPreviewSteps(state, true); }
BENCHMARK(BM_PreviewStep_AllLoaded)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
