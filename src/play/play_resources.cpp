// The chart's key sounds: slots brought in line with the chart, files kept
// when the same name is asked again, failures listed on the screen.
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "play/play.h"

void ReportLoadFailure(const char *kind, int number, std::string_view name, int &failures) {
  if (backBuffer) {
    if (failures == 0) FillSurface(backBuffer, 0);
    char line[400];
    std::snprintf(line, sizeof line, "%s%02x:%.*s Load Failed", kind, number, static_cast<int>(name.size()),
                  name.data());
    DrawText(5, 5 + 16 * failures, line, 7);
  }
  ++failures;
}

int LoadChartResources(Chart &chart) {
  int failures = 0;
  for (int i = 0; i < kKeySoundSlots; ++i) {
    if (soundSlots[i].status != kSlotEmpty && chart.wavFile[i].empty()) FreeSound(i);
  }
  const std::string folder = chart.header.folder.data();
  for (int i = 0; i < kKeySoundSlots; ++i) {
    SoundSlot &slot = soundSlots[i];
    if (slot.status == kSlotLoaded) slot.status = kSlotKept;
    if (!chart.wavFile[i].empty()) {
      LoadSound(i, folder + chart.wavFile[i]);
      ShowLoadProgress(i + 1, kKeySoundSlots);
      if (slot.status != kSlotLoaded) ReportLoadFailure("WAV", i, chart.wavFile[i], failures);
    } else if (slot.status != kSlotEmpty) {
      FreeSound(i);
    }
  }
  LoadChartPictures(chart, failures);
  return failures == 0 ? 1 : 0;
}
