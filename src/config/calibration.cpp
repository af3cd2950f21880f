// The calibration screen: a steady click from a system sound, taps of a lane
// key measured against it for the judge offset, and a bar flashing with the
// click for the display offset. Taps are measured at the moment the input
// layer latched them and clicks at the moment they were due, both on
// timeGetTime, so the frame rate does not enter the figures: a click starts
// at the first frame at or after its moment, as the play's sounds do.
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "config/config.h"
#include "config/config_local.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "settings/settings.h"

CalibrationState calibration;

namespace {

// A short sharp blip: the click.
constexpr SystemSound kClickSound = RESULT_KEY;
// The tap strip shows errors of -kStripMs..+kStripMs.
constexpr int32_t kStripMs = 100;
constexpr uint32_t kBarLit = 0xFFFFFF, kBarDark = 0x303030, kStripColour = 0x808080;
constexpr uint32_t kTapColour = 0x30C0FF;  // GDI 0x00BBGGRR: amber

int32_t ClickDue(const CalibrationState &c, uint32_t now) {
  // The index of the latest click whose moment has come (-1 before the first).
  const int32_t since = static_cast<int32_t>(now - c.firstClick);
  return since < 0 ? -1 : since / kClickIntervalMs;
}

// Starts the latest due click; after a stall the missed ones are skipped, not
// played in a burst.
void RunClick(CalibrationState &c) {
  const int32_t due = ClickDue(c, c.now);
  if (due >= c.clicksStarted) {
    PlaySystemSound(kClickSound, 0);
    c.clicksStarted = due + 1;
  }
}

void Leave(CalibrationState &c) { c.phase = kCalibrationEnter; }

void TappingTick(CalibrationState &c) {
  for (int action = P1Scratch; action <= P2Btn7; ++action) {
    if (!ActionDown(action, false)) continue;
    int32_t error = 0;
    if (c.taps < kCalibrationTaps && TapError(c.firstClick, ActionPressTime(action), error))
      c.errors[c.taps++] = error;
  }
  if (c.taps == kCalibrationTaps) {
    ErrorStatistics(c.errors.data(), c.taps, c.meanMs, c.spreadMs);
    c.phase = kCalibrationMeasured;
  }
}

void DisplayTick(CalibrationState &c) {
  const int step = CursorStep(c.now, c.heldSince, c.lastStep);
  if (step) c.displayOffset = ClampOffsetMs(c.displayOffset + step);
  // Lit for kFlashMs from each click's moment moved by the working offset:
  // the bar is drawn as the play draws a note under that display offset.
  const int32_t since = static_cast<int32_t>(c.now - c.firstClick) - c.displayOffset;
  c.flashLit = since >= 0 && since % kClickIntervalMs < kFlashMs;
}

std::string SignedMs(double ms, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.*f ms", decimals, ms);
  return text;
}

void TextRow(int32_t y, const std::string &text, bool chosen = false) {
  if (chosen)
    DrawChosen(180, y, text);
  else
    DrawGdiText(180, y, text, NormalColour());
}

// Each tap so far as a mark on a strip from -100 to +100 ms (early left).
void DrawTapStrip(const CalibrationState &c, int32_t y) {
  constexpr int32_t left = 200, right = 600, middle = (left + right) / 2;
  FillRectClipped(backBuffer, left, y, right, y, kStripColour);
  FillRectClipped(backBuffer, middle, y - 12, middle, y + 12, kStripColour);
  for (int32_t ms = -kStripMs; ms <= kStripMs; ms += 50)
    FillRectClipped(backBuffer, middle + ms * 2, y - 4, middle + ms * 2, y + 4, kStripColour);
  for (int i = 0; i < c.taps; ++i) {
    const int32_t e = c.errors[i] < -kStripMs ? -kStripMs : c.errors[i] > kStripMs ? kStripMs : c.errors[i];
    FillRectClipped(backBuffer, middle + e * 2 - 1, y - 8, middle + e * 2 + 1, y + 8, kTapColour);
  }
  DrawGdiText(left - 20, y + 14, "EARLY", NormalColour());
  DrawGdiText(right - 20, y + 14, "LATE", NormalColour());
}

void DrawJudgeMode(const CalibrationState &c) {
  if (c.phase != kCalibrationMeasured) {
    TextRow(130, "TAP A LANE KEY WITH THE CLICK");
    TextRow(160, "TAPS " + std::to_string(c.taps) + " / " + std::to_string(kCalibrationTaps));
    if (c.taps > 0) TextRow(185, "LAST " + SignedMs(c.errors[c.taps - 1], 0));
    DrawTapStrip(c, 300);
    DrawText(450, 440, "[ CANCEL ] : LEAVE", 2);
    return;
  }
  TextRow(130, "MEAN   " + SignedMs(c.meanMs, 1));
  char spread[32];
  std::snprintf(spread, sizeof spread, "SPREAD %.1f ms", c.spreadMs);
  TextRow(155, spread);
  TextRow(200, "SET THE JUDGE OFFSET TO " + SignedMs(OfferedOffset(c.meanMs), 0) + " ?", true);
  if (std::fabs(c.meanMs) >= kOffsetLimitMs + 0.5) TextRow(225, "THE MEAN IS BEYOND THE 99 ms THE OFFSET REACHES");
  DrawTapStrip(c, 300);
  DrawText(450, 424, "[ ENTER  ] : SET\n[ CANCEL ] : LEAVE", 2);
}

void DrawDisplayMode(const CalibrationState &c) {
  TextRow(130, "MOVE THE OFFSET UNTIL THE BAR FLASHES WITH THE CLICK");
  TextRow(170, "DISPLAY OFFSET " + SignedMs(c.displayOffset, 0), true);
  FillRectClipped(backBuffer, 200, 250, 600, 290, c.flashLit ? kBarLit : kBarDark);
  DrawText(450, 408, "[ UP/DOWN ] : 1 ms\n[ ENTER   ] : SET\n[ CANCEL  ] : LEAVE", 2);
}

}  // namespace

bool TapError(uint32_t firstClick, uint32_t pressMs, int32_t &error) {
  const int32_t since = static_cast<int32_t>(pressMs - firstClick);
  if (since < -kClickIntervalMs / 2) return false;
  // The nearest click: halves round towards the later one.
  const int32_t k = (since + kClickIntervalMs / 2) / kClickIntervalMs;
  error = since - k * kClickIntervalMs;
  return true;
}

void ErrorStatistics(const int32_t *errors, int count, double &mean, double &spread) {
  mean = spread = 0.0;
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) mean += errors[i];
  mean /= count;
  for (int i = 0; i < count; ++i) spread += (errors[i] - mean) * (errors[i] - mean);
  spread = std::sqrt(spread / count);
}

int32_t OfferedOffset(double meanMs) { return ClampOffsetMs(static_cast<int32_t>(std::lround(meanMs))); }

void OpenCalibration(CalibrationMode mode) {
  calibration = CalibrationState{};
  calibration.mode = mode;
  calibration.displayOffset = displayOffsetMs;
}

CalibrationResult CalibrationTick() {
  CalibrationState &c = calibration;
  PollInput();
  c.now = timeGetTime();
  if (c.phase == kCalibrationEnter) {
    c.firstClick = c.now + kClickLeadInMs;
    c.phase = c.mode == CalibrationMode::Display ? kCalibrationDisplay : kCalibrationTapping;
  }
  if (ActionDown(CursorCancel, false)) {
    Leave(c);
    return CalibrationResult::Leave;
  }
  switch (c.phase) {
    case kCalibrationTapping:
      RunClick(c);
      TappingTick(c);
      break;
    case kCalibrationMeasured:
      if (ActionDown(CursorSelect, false)) {
        judgeOffsetMs = OfferedOffset(c.meanMs);
        WriteSettings();
        Leave(c);
        return CalibrationResult::Leave;
      }
      break;
    case kCalibrationDisplay:
      RunClick(c);
      DisplayTick(c);
      if (ActionDown(CursorSelect, false)) {
        displayOffsetMs = c.displayOffset;
        WriteSettings();
        Leave(c);
        return CalibrationResult::Leave;
      }
      break;
    default:
      break;
  }
  return CalibrationResult::Running;
}

void CalibrationDraw() {
  const CalibrationState &c = calibration;
  DrawConfigHeader();
  const bool judge = c.mode == CalibrationMode::Judge;
  if (judge)
    DrawChosen(25, 200, "JUDGE");
  else
    DrawGdiText(25, 200, "JUDGE", NormalColour());
  if (!judge)
    DrawChosen(25, 220, "DISPLAY");
  else
    DrawGdiText(25, 220, "DISPLAY", NormalColour());
  DrawDivider();
  DrawText(170, 95, judge ? "Calibration ... JUDGE OFFSET" : "Calibration ... DISPLAY OFFSET", 7);
  if (judge)
    DrawJudgeMode(c);
  else
    DrawDisplayMode(c);
}
