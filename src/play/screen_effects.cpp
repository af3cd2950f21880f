// Flares at the line, the judgement words and the combo counters. Their
// animations run on timeGetTime; the judgement code starts them through the
// laneFlash and judgeShown slots, which this file advances.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "play/screen_draw.h"
#include "platform/clock.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

// laneFlash 1 and 2 become these while their flare runs.
constexpr int32_t kFlareRunning = 3;
// TickFlares neither starts nor ends this value, so the flare goes on until other code changes the
// slot.
constexpr int32_t kFlareHeld = 100;

// Start times on the timeGetTime clock; the unsigned subtraction from `now` stays right when the
// timer wraps.
std::array<uint32_t, 16> flareStart{};

// judgeShown's unit digit: 1 new, 2 appearing, 4 settled, 5 growing.
std::array<uint32_t, 2> judgeStart{};

struct ComboState {
  int32_t value = -1;
  uint32_t changed = 0;
};
std::array<ComboState, 2> combos;

void DrawFlare(int lane, int frame, const LaneLayout &layout) {
  const int32_t centre = layout.laneX[lane] + LaneWidth(layout, lane) / 2;
  const int32_t line = JudgeLineY();
  if (Textured()) {
    const skin::Rect r = skin::FlareBigRect(frame);
    DrawNamed(centre - 50, line - 52, "bufFlare", r.left, r.top, r.right, r.bottom, 0xFFFFFFFF);
  } else {
    DrawPlaySprite(centre - 30, line - 32, skin::FlareRect(frame));
  }
}

// Seven frames last 140 ms textured and 105 ms plain, so the tick and the drawing must agree on
// `textured` or a flare ends at the wrong time.
int FlareFrame(int lane, uint32_t now, bool textured) {
  return static_cast<int>((now - flareStart[lane]) / (textured ? 20 : 15));
}

// A new flash starts its flare; a flare ends after seven frames.
void TickFlares(PlayStats &stats, uint32_t now, bool textured) {
  for (int lane = 0; lane < 16; ++lane) {
    int32_t &flash = stats[kStatLaneFlash + lane];
    // Moving the slot on to kFlareRunning keeps the next tick from restarting the flare; a fresh 1
    // or 2 restarts it even while it runs.
    if (flash == 1 || flash == 2) {
      flash = kFlareRunning;
      flareStart[lane] = now;
    }
    if (flash == kFlareRunning && FlareFrame(lane, now, textured) >= 7) flash = 0;
  }
}

void Flares(const PlayStats &stats, const LaneLayout &layout) {
  const uint32_t now = timeGetTime();
  const bool textured = Textured();
  for (int lane = 0; lane < 16; ++lane) {
    const int32_t flash = stats[kStatLaneFlash + lane];
    if (flash == kFlareRunning) {
      const int frame = FlareFrame(lane, now, textured);
      // The clock is read again here, later than in the tick, so a flare not yet cleared may
      // already be past its last frame.
      if (frame < 7) DrawFlare(lane, frame, layout);
    } else if (flash == kFlareHeld) {
      // Back and forth over frames 1 to 4 (1 to 6 textured).
      const int span = textured ? 6 : 4;
      // With a span of 4 the cycle has 6 steps, giving frames 1, 2, 3, 4, 3, 2; the end frames are
      // not shown twice in a row.
      const int step = static_cast<int>(now / (textured ? 35 : 30)) % (2 * span - 2);
      DrawFlare(lane, 1 + (step < span ? step : 2 * span - 2 - step), layout);
    }
  }
}

// A new word starts appearing, settles after 60 ms, grows from 310 ms and is
// gone at 560 ms.
void TickJudgementWord(PlayStats &stats, int side, uint32_t now) {
  // The slot packs the word in the tens and the phase in the units: 31 is word 3, new, and becomes
  // 32, then 34, 35 and 0.
  int32_t &shown = stats[kStatJudgeShown + side];
  if (shown <= 0) return;
  if (shown % 10 == 1) {
    judgeStart[side] = now;
    shown += 1;
  }
  const int word = std::clamp(shown / 10, 0, 5);
  const uint32_t t = now - judgeStart[side];
  if (t < 60) return;
  if (t < 310) shown = word * 10 + 4;
  else if (t < 560) shown = word * 10 + 5;
  else shown = 0;
}

// "FAST 12ms" (early, blue) or "SLOW 8ms" (late, red) centred under the
// 104-pixel word at (x, y).
void FastSlowLabel(int32_t x, int32_t y, int32_t errorMs) {
  char text[24];
  const bool fast = errorMs < 0;
  std::snprintf(text, sizeof text, "%s %dms", fast ? "FAST" : "SLOW", fast ? -errorMs : errorMs);
  const int32_t left = x + 52 - MeasureGdiText(text) / 2;
  const uint32_t colour = fast ? 0xFFA040 : 0x4050FF;  // 0x00BBGGRR
  DrawGdiTextCached(left + 1, y + 35, text, 0x000000);
  DrawGdiTextCached(left, y + 34, text, colour);
}

// Timing comes from judgeStart, not from the phase digit, so TickPlayScreen must run first for a
// new word; until then the old start time applies.
void JudgementWord(const PlayStats &stats, const LaneLayout &layout, int side) {
  const int32_t shown = stats[kStatJudgeShown + side];
  if (shown <= 0) return;
  const uint32_t now = timeGetTime();
  const int word = std::clamp(shown / 10, 0, 5);
  const uint32_t t = now - judgeStart[side];
  int row;
  int32_t grow = 0;
  if (t < 60) {
    // Three appearing rows, 20 ms each; row 3 is the settled word.
    row = static_cast<int>(t / 20);
  } else if (t < 310) {
    row = 3;
  } else if (t < 560) {
    row = 3;
    grow = static_cast<int32_t>(t - 310);
  } else {
    return;
  }
  // The second side mirrors the first: 640 less the 104-pixel word is 536.
  const int32_t x = side == 0 ? layout.judgeX : 536 - layout.judgeX;
  const int32_t y = messagePositions[0];
  if (fastSlowShown && word > 0 && pressTiming.labelled[side]) FastSlowLabel(x, y, pressTiming.wordError[side]);
  const skin::Rect r = skin::JudgeWordRect(word, row);
  if (grow == 0) {
    DrawFontSprite(x, y, r);
    return;
  }
  // Growing: up to half again as large around the word's centre, fading when
  // textured.
  const int32_t dx = 52 * grow / 500, dy = 16 * grow / 500;
  // At the last growing millisecond `grow` is 249, so dx is 25 and dy 7: the word measures 154 x
  // 46.
  const Rect to{x - dx, y - dy, x + 104 + dx, y + 32 + dy};
  const Rect from{r.left, r.top, r.right, r.bottom};
  if (Textured()) {
    // `grow` stays below 250, so the alpha falls from 255 to 6 and cannot go negative.
    const uint32_t a = static_cast<uint32_t>(255 - grow);
    StretchNamed(to, "bufGameFNT", from, (a << 24) | (a << 16) | (a << 8) | a);
  } else if (FontSurface && backBuffer) {
    Rect d = to;
    StretchBlitClipped(backBuffer, &d, FontSurface, from, DDBLT_KEYSRC);
  }
}

}  // namespace

void TickPlayScreen(PlayStats &stats) {
  const uint32_t now = timeGetTime();
  TickFlares(stats, now, Textured());
  TickJudgementWord(stats, 0, now);
  if (options.playMode % 2 == 0) TickJudgementWord(stats, 1, now);
}

void DrawFlaresAndJudgements(const PlayStats &stats, const LaneLayout &layout, const Candidates &) {
  if (!backBuffer) return;
  Flares(stats, layout);
  JudgementWord(stats, layout, 0);
  if (options.playMode % 2 == 0) JudgementWord(stats, layout, 1);
}

void NoteComboChanges(const PlayStats &stats, uint32_t now) {
  for (int side = 0; side < 2; ++side) {
    ComboState &c = combos[side];
    const int32_t combo = stats[kStatCombo + side];
    // An unchanged count keeps its old time, which lets DrawCombo end the zoom and then hide the
    // number after 600 ms.
    if (combo != c.value) {
      c.value = combo;
      c.changed = now;
    }
  }
}

void DrawCombo(const LaneLayout &layout, int side, int32_t combo, int32_t maxCombo) {
  if (!backBuffer || options.comboType == 0 || side < 0 || side > 1) return;
  const uint32_t now = timeGetTime();
  const ComboState &c = combos[side];
  if (combo < 2 || now - c.changed >= 600) return;
  // The zoom: 16 steps of 5 ms from half again as large down to the plain size.
  const int32_t step = std::min<int32_t>(static_cast<int32_t>((now - c.changed) / 5), 16);
  // After 40 ms the step is 8 and the zoom 8; from 80 ms on it is 0.
  const int32_t zoom = 16 - step;  // sixteenths of half the size added
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%d", combo);
  const int atMax = combo == maxCombo ? 1 : 0;
  if (options.comboSize == 0) {
    const int32_t spacing = count >= 5 ? 34 : count == 4 ? 43 : 46;
    const int32_t centre = side == 0 ? layout.centreX : kScreenWidth - layout.centreX;
    const int32_t y = messagePositions[1];
    // The row is the spacing for all but the last digit plus 47 for that one: three digits take 2
    // * 46 + 47 = 139 pixels.
    const int32_t start = centre - (spacing * (count - 1) + 47) / 2;
    for (int i = 0; i < count; ++i) {
      const skin::Rect r = skin::BigDigitRect(digits[i] - '0');
      const int32_t x = start + spacing * i;
      // This much is added on each side, so a 48-pixel digit gains 12 left and right at zoom 8.
      const int32_t gx = r.Width() * zoom / 32, gy = r.Height() * zoom / 32;
      if (zoom == 0) {
        DrawFontSprite(x, y, r);
      } else if (FontSurface) {
        Rect to{x - gx, y - gy, x + r.Width() + gx, y + r.Height() + gy};
        StretchBlitClipped(backBuffer, &to, FontSurface, Rect{r.left, r.top, r.right, r.bottom}, DDBLT_KEYSRC);
      }
    }
    const skin::Rect label = skin::ComboLabelBigRect(atMax);
    DrawFontSprite(centre - label.Width() / 2, y + 58, label);
  } else {
    const int32_t centre = side == 0 ? layout.centreX : kScreenWidth - layout.centreX;
    const skin::Rect label = skin::ComboLabelSmallRect(atMax);
    const int32_t width = 18 * count + 4 + label.Width();
    const int32_t y = messagePositions[2];
    int32_t x = centre - width / 2;
    // The small digits keep their size and drop into place instead, from 4 pixels above at zoom
    // 16.
    for (int i = 0; i < count; ++i, x += 18) DrawFontSprite(x, y - zoom / 4, skin::GlyphRect(5, digits[i]));
    DrawFontSprite(x + 4, y, label);
  }
}

// Also puts the combos back to -1, so even a count of 0 registers as a change in the next play.
void ResetEffects() {
  flareStart.fill(0);
  judgeStart.fill(0);
  combos = {};
}
