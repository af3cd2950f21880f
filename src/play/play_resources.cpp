// The chart's key sounds: slots brought in line with the chart, files kept
// when the same name is asked again, failures listed on the screen.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/load_budget.h"
#include "play/play.h"

namespace {
// Lines that fit between the top of the screen and the loading strip at 448
// (and the prompt below it): lines 0 to 26 at y 5 + 16 n.
constexpr int kFailureLines = 27;

// An object id as the chart writes it: two digits of base 36 (key sounds)
// or base 16 (pictures), upper case.
std::string IdText(int number, int base) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (number < 0 || number >= base * base) return std::to_string(number);
  return {kDigits[number / base], kDigits[number % base]};
}
}  // namespace

void ReportLoadFailure(const char *kind, int number, int base, std::string_view name, int &failures) {
  char line[400];
  std::snprintf(line, sizeof line, "%s%s:%.*s Load Failed", kind, IdText(number, base).c_str(),
                static_cast<int>(name.size()), name.data());
  // A player who started kvo from a terminal sees the whole list there.
  std::fprintf(stderr, "kvo: %s\n", line);
  if (backBuffer) {
    if (failures == 0) FillSurface(backBuffer, 0);
    constexpr int kLast = kFailureLines - 1;
    if (failures <= kLast) {
      DrawText(5, 5 + 16 * failures, line, 7);
    } else {
      // Past the lines that fit, the last one counts the failures not shown.
      const int total = failures + 1;
      char more[96];
      std::snprintf(more, sizeof more, "...%d more Load Failed (%d in all)", total - kLast, total);
      FillRectClipped(backBuffer, 0, 5 + 16 * kLast, kScreenWidth - 1, 5 + 16 * kLast + 15, 0);
      DrawText(5, 5 + 16 * kLast, more, 7);
    }
  }
  ++failures;
}

int LoadChartResources(Chart &chart) {
  int failures = 0;
  ResetLoadBudget();
  std::vector<const SoundBuffer *> charged;  // each shared buffer counts once
  for (int i = 0; i < kKeySoundSlots; ++i) {
    if (soundSlots[i].status != kSlotEmpty && chart.wavFile[i].empty()) FreeSound(i);
  }
  const std::string folder = chart.header.folder.data();
  for (int i = 0; i < kKeySoundSlots; ++i) {
    SoundSlot &slot = soundSlots[i];
    if (slot.status == kSlotLoaded) slot.status = kSlotKept;
    if (!chart.wavFile[i].empty()) {
      LoadSound(i, folder + chart.wavFile[i]);
      const SoundBuffer *buffer = slot.buffer.get();
      if (slot.status == kSlotLoaded && buffer && std::find(charged.begin(), charged.end(), buffer) == charged.end()) {
        if (ChargeLoadBudget(static_cast<int64_t>(buffer->data.size()))) {
          charged.push_back(buffer);
        } else {
          FreeSound(i);  // past the chart's resource budget
          slot.status = kSlotFailed;
        }
      }
      ShowLoadProgress(i + 1, kKeySoundSlots);
      if (slot.status != kSlotLoaded) ReportLoadFailure("WAV", i, 36, chart.wavFile[i], failures);
    } else if (slot.status != kSlotEmpty) {
      FreeSound(i);
    }
  }
  LoadChartPictures(chart, failures);
  return failures == 0 ? 1 : 0;
}
