// The results screen: counts and grades sliding in, the score counting up,
// and the name entry of a result that may enter the ranking.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "input/input.h"
#include "platform/clock.h"
#include "records/name_prompt.h"
#include "records/records.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

constexpr int32_t kCountRows[7] = {55, 110, 150, 190, 230, 270, 310};   // notes, YELL ... MISS
constexpr int32_t kLabelRows[7] = {50, 105, 145, 185, 222, 265, 305};   // title, YELL ... MISS
constexpr int32_t kDigitWidth = 18;                                     // text style 5

// The press-error histogram beside the counts (FASTSLOW=1, one side shown):
// bins of kBinMs from -kBinMs * kBins / 2; errors beyond go to the end bins.
constexpr int kBins = 58, kBinMs = 5, kBinWidth = 4;
constexpr int32_t kHistLeft = 404, kHistTop = 90, kHistHeight = 150;

struct Histogram {
  std::array<int32_t, kBins> bins{};
  int32_t highest = 0;
  int32_t fast = 0, slow = 0, presses = 0;
};

Histogram CountErrors(const PressTiming &timing) {
  Histogram h;
  for (int16_t e : timing.errors) {
    // Floor division, so that bin kBins / 2 holds 0 to kBinMs - 1.
    const int32_t shifted = e + kBinMs * kBins / 2;
    int bin = shifted < 0 ? 0 : shifted / kBinMs;
    if (bin >= kBins) bin = kBins - 1;
    h.highest = std::max(h.highest, ++h.bins[static_cast<size_t>(bin)]);
  }
  h.fast = timing.fast[0] + timing.fast[1];
  h.slow = timing.slow[0] + timing.slow[1];
  h.presses = static_cast<int32_t>(timing.errors.size());
  return h;
}

// What the screen keeps between frames.
struct ResultsState {
  uint32_t startTime = 0, lastStep = 0;
  int32_t progress = 0;  // 0-100
  int sides = 1;
  std::array<int32_t, 2> target{}, shown{};
  std::string name;  // the NAME setting as typed, without padding
  bool askName = false;  // a ranked result with no name kept: the prompt is drawn
  bool histogramShown = false;
  Histogram histogram;
};
ResultsState results;

void StoreName(const std::string &name) {
  options.name.fill('\0');
  for (size_t i = 0; i < name.size() && i < 4; ++i) options.name[i] = name[i];
}

bool Endless(const PlayStats &stats, int side) { return stats[kStatMaxRaw + side] == 1; }

}  // namespace

void ResultsStart(const PlayStats &stats) {
  results = ResultsState{};
  results.startTime = results.lastStep = timeGetTime();
  std::string name(options.name.data(), strnlen(options.name.data(), options.name.size()));
  name = name.substr(0, name.find(' '));
  results.name = CleanPlayerName(name);
  StoreName(results.name);
  results.sides = options.playMode == 2 || options.playMode == 4 ? 2 : 1;
  // Two sides are never ranked, and their columns leave no room for it.
  results.askName = stats[kStatSaveAllowed] == 1 && results.name.empty() && results.sides == 1;
  for (int side = 0; side < 2; ++side) results.target[side] = PlayScore(stats, side);
  results.histogramShown = fastSlowShown && results.sides == 1;
  if (results.histogramShown) results.histogram = CountErrors(pressTiming);
}

ResultsResult ResultsTick(PlayStats &stats) {
  PollInput();
  const uint32_t now = timeGetTime();
  const uint32_t elapsed = now - results.lastStep;
  if (elapsed > 3) {
    results.progress += static_cast<int32_t>(elapsed / 3 > 100 ? 100 : elapsed / 3);
    if (results.progress > 100) results.progress = 100;
    results.lastStep = now;
  }
  for (int side = 0; side < results.sides; ++side) {
    if (!Endless(stats, side)) {
      const bool bad = stats[StatCountSlot(kSo, side)] > 0 || stats[StatCountSlot(kFail, side)] > 0 ||
                       stats[StatCountSlot(kMiss, side)] > 0;
      stats[kStatGrade + side] = GradeOf(stats[kStatNotes + side], stats[StatCountSlot(kYell, side)],
                                         stats[StatCountSlot(kYell2, side)], bad);
    }
    int32_t &shown = results.shown[static_cast<size_t>(side)];
    const int32_t target = results.target[static_cast<size_t>(side)];
    const int64_t next = static_cast<int64_t>(shown) + (static_cast<int64_t>(target) - shown) / 100 + 1909;
    if (next > target) {
      shown = target;
    } else {
      shown = static_cast<int32_t>(next);
      PlaySystemSound(RESULT_SCORE, 0);
    }
  }
  if (ActionDown(CursorCancel, false)) {
    PlaySystemSound(RESULT_ENTER, 0);
    stats[kStatSaveAllowed] = 0;
    return ResultsResult::kLeave;
  }
  if (ActionDown(CursorSelect, false)) {
    PlaySystemSound(RESULT_ENTER, 0);
    // Without a ranking there is no name to ask for.
    if (!results.name.empty() || stats[kStatSaveAllowed] != 1) {
      std::string padded = results.name;
      padded.resize(4, ' ');
      if (!results.name.empty()) StoreName(padded);
      return ResultsResult::kLeave;
    }
  }
  if (stats[kStatSaveAllowed] == 1) {
    const int c = ReadTypedChar(true);
    if (c != 0) {
      PlaySystemSound(RESULT_KEY, 0);
      if (c == 8) {
        if (!results.name.empty()) results.name.pop_back();
      } else if (c > 0x20 && c < 0x7F && c != ':' && results.name.size() < 4) {
        results.name += static_cast<char>(c);
      }
      StoreName(results.name);
    }
  }
  return ResultsResult::kShowing;
}

namespace {

void DrawFont(int32_t x, int32_t y, skin::Rect r) {
  DrawRect(x, y, FontSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

// Bars grow with the slide-in progress `p` (0-100): early presses blue, late
// red, the 0 ms bin white; the dotted line is 0 ms.
void DrawHistogram(const Histogram &h, int32_t p) {
  if (!backBuffer) return;
  const int32_t right = kHistLeft + kBins * kBinWidth, bottom = kHistTop + kHistHeight;
  FillRectClipped(backBuffer, kHistLeft - 2, kHistTop - 2, right + 1, bottom + 1, 0x202020);
  FillRectClipped(backBuffer, kHistLeft, kHistTop, right - 1, bottom - 1, 0x000000);
  for (int b = 0; b < kBins; ++b) {
    const int32_t count = h.bins[static_cast<size_t>(b)];
    if (count == 0 || h.highest == 0) continue;
    const int32_t height = std::max<int32_t>(1, count * (kHistHeight - 4) / h.highest * p / 100);
    const int32_t x = kHistLeft + b * kBinWidth;
    const uint32_t colour = b < kBins / 2 ? 0xFFA040 : b == kBins / 2 ? 0xFFFFFF : 0x4050FF;  // 0x00BBGGRR
    FillRectClipped(backBuffer, x, bottom - height, x + kBinWidth - 2, bottom - 1, colour);
  }
  const int32_t zero = kHistLeft + kBins / 2 * kBinWidth;
  for (int32_t y = kHistTop; y < bottom; y += 4) FillRectClipped(backBuffer, zero - 1, y, zero - 1, y + 1, 0x808080);
  char text[32];
  std::snprintf(text, sizeof text, "-%dms", kBinMs * kBins / 2);
  DrawGdiTextCached(kHistLeft - 2, bottom + 4, text, 0xC0C0C0);
  std::snprintf(text, sizeof text, "+%dms", kBinMs * kBins / 2);
  DrawGdiTextCached(right + 2 - MeasureGdiText(text), bottom + 4, text, 0xC0C0C0);
  DrawGdiTextCached(zero - MeasureGdiText("0") / 2, bottom + 4, "0", 0xC0C0C0);
  std::snprintf(text, sizeof text, "FAST %d", h.fast);
  DrawGdiTextCached(kHistLeft, kHistTop - 24, text, 0xFFA040);  // 0x00BBGGRR
  std::snprintf(text, sizeof text, "SLOW %d", h.slow);
  DrawGdiTextCached(right - MeasureGdiText(text), kHistTop - 24, text, 0x4050FF);
}

// The name prompt in the right column under the histogram (inclusive
// rectangle), with the typed text in the field and a bar for the cursor.
void DrawNamePrompt(const std::string &name) {
  if (!backBuffer) return;
  const NamePromptBox panel = kNamePromptPanel;
  FillRectClipped(backBuffer, panel.left, panel.top, panel.right, panel.bottom, kNamePromptFrame);
  FillRectClipped(backBuffer, panel.left + 2, panel.top + 2, panel.right - 2, panel.bottom - 2, 0x000000);
  const int32_t x = panel.left + 10;
  DrawGdiTextCached(x, panel.top + 6, "ENTER YOUR NAME", 0xFFFFFF);
  const int32_t fieldTop = panel.top + 28, glyph = 29;
  FillRectClipped(backBuffer, x - 3, fieldTop - 3, x + 4 * glyph + 8, fieldTop + glyph + 2, 0x808080);
  FillRectClipped(backBuffer, x - 2, fieldTop - 2, x + 4 * glyph + 7, fieldTop + glyph + 1, 0x000000);
  DrawText(x, fieldTop, name, 6);
  const int32_t cursor = x + glyph * static_cast<int32_t>(name.size()) + 1;
  FillRectClipped(backBuffer, cursor, fieldTop + 1, cursor + 2, fieldTop + glyph - 2, 0xFFFFFF);
  int32_t y = fieldTop + glyph + 8;
  for (const char *line : kNamePromptHelp) {
    DrawGdiTextCached(x, y, line, 0xC0C0C0);
    y += 18;
  }
}

}  // namespace

void ResultsDraw(const PlayStats &stats) {
  DrawBackground();
  const int32_t p = results.progress;
  char text[16];
  for (int side = 0; side < results.sides; ++side) {
    DrawFont(side == 0 ? 70 : 470, 15, skin::SideLabelRect(side));
    if (!Endless(stats, side)) {
      const int32_t grade = stats[kStatGrade + side] & 7;
      DrawFont(side == 0 ? 650 - p * 640 / 100 : p * 640 / 100 - 72, 285, skin::GradeRect(grade));
    }
    for (int row = 0; row < 7; ++row) {
      const int32_t value = row == 0 ? stats[kStatNotes + side] : stats[StatCountSlot(row, side)];
      const int n = std::snprintf(text, sizeof text, "%d", value < 0 ? 0 : value);
      const int32_t x = side == 0 ? p * 210 / 100 - kDigitWidth * n : 640 - p * 210 / 100;
      DrawText(x, kCountRows[row], text, 5);
    }
    const int32_t score = results.shown[static_cast<size_t>(side)];
    std::snprintf(text, sizeof text, "%.7d", score < 0 ? 0 : (score > 9999999 ? 9999999 : score));
    for (int k = 0; k < 7; ++k) DrawFont((side == 0 ? 20 : 340) + 40 * k, 400, skin::BigDigitRect(text[k] - '0'));
  }
  // The labels come down from above the screen.
  for (int row = 0; row < 7; ++row) DrawFont(235, kLabelRows[row] - (100 - p) * 5, skin::ResultLabelRect(row));
  if (stats[kStatSaveAllowed] == 1 && results.askName) {
    DrawNamePrompt(results.name);
  } else if (stats[kStatSaveAllowed] == 1) {
    DrawText(25, 364, results.name + " ", 6);
  }
  if (results.histogramShown) DrawHistogram(results.histogram, p);
}

