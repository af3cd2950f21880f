// Cost of drawing one play frame: a dense 14-key double-play screen with a
// two-picture BGA, beams, flares, long notes, judgement words and combos, on
// the plain and the textured path, with the default skin of the game folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "chart/chart.h"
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
    ClearBgaDefinitions();
    // Two pictures: a base and a keyed layer.
    for (int n : {1, 2}) {
      PictureSlot &slot = pictureSlots[n];
      slot.surface = Surface::Create(256, 256);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) slot.surface->Row(y)[x] = n == 2 && (x / 16 + y / 16) % 2 ? 0 : x * 0x10101 ^ y;
      slot.surface->SetColorKey(0, 0);
      slot.width = slot.height = 256;
      slot.state = 1;
      bgaDefinitions[n] = BgaDefinition{1, n, 0, 0, 256, 256, 0, 0};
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
    playLoop = PlayLoopState{};
    playLoop.keyCount = 7;
    playLoop.twoGroups = 1;
    playLoop.scroll = {400, 400};
    playLoop.playPosition = 8192;
    halfLayout = false;
    ComputeLayout(laneLayout, 0);
    ResetPlayScreen();
    playStats[kStatGauge] = 8000;
    playStats[kStatClearThreshold] = 3000;
    playStats[kStatMaxRaw] = 100000;
    playStats[kStatRaw] = 40000;
    playStats[kStatScoreBase] = 200000;
    chart = std::make_unique<Chart>();
    chart->header.measureCount = 64;
    for (int m = 0; m <= 64; ++m) chart->measureStart[m] = 1024 + 1024 * m;
    chart->lengthMs = 100000;
    playLoop.measureIndex = 7;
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
    DrawBga(1, 2);
    DrawPanel();
    DrawLanes(laneLayout);
    DrawKeys(laneLayout);
    DrawBeams(playStats, laneLayout, 1, 7);
    DrawMeasureLines(*chart, 0);
    // About 30 notes per lane on screen: one every 32 ticks.
    const int phase = static_cast<int>((playLoop.playPosition % 256) / 8);
    for (int lane = 0; lane < 16; ++lane) {
      for (int32_t t = 16 + lane; t < 1050; t += 32) DrawNote(JudgeLineY() - t * 400 / 1000, lane, phase, laneLayout);
    }
    Candidates none{};
    DrawFlaresAndJudgements(playStats, laneLayout, none);
    DrawCombo(laneLayout, 0, playStats[kStatCombo], playStats[kStatMaxCombo]);
    DrawGauges(playLoop.playPosition, playStats);
    DrawScore(playStats);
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
  for (auto _ : state) {
    HeadlessAdvanceClock(1);
    if (textured) BeginScene();
    scene.Frame(frame++);
    if (textured) EndScene();
    benchmark::DoNotOptimize(backBuffer->Pixel(320, 240));
  }
  HeadlessSetClockReadStep(1);
  state.SetLabel(textured ? "textured" : "plain");
}
BENCHMARK(BM_PlayFrameDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
