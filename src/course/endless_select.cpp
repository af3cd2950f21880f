// The endless selection: the jukebox screen in endless mode, then header
// scans of every chart of the chosen jukebox, a slice per frame.
#include "course/endless_select.h"

#include <cstdio>

#include "chart/chart.h"
#include "course/course.h"
#include "gfx/gfx.h"
#include "library/jukebox_select.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/clock.h"
#include "settings/option_block.h"

EndlessSelectState endlessSelect;

namespace {

EndlessSelectState &e = endlessSelect;

int CountCharts() {
  int n = 0;
  for (int f = 0; f + 1 < songCount; ++f) n += songList[static_cast<size_t>(f)].chartCount;
  return n;
}

// Scans charts until the slice is used up; true when every chart is done.
bool ScanSlice() {
  const uint32_t start = timeGetTime();
  const size_t folders = songCount > 0 ? static_cast<size_t>(songCount - 1) : 0;  // the special folder is last
  for (;;) {
    while (e.folder < folders && (e.chart >= static_cast<size_t>(songList[e.folder].chartCount) ||
                                  e.chart >= songList[e.folder].charts.size())) {
      ++e.folder;
      e.chart = 0;
    }
    if (e.folder >= folders) return true;
    if (timeGetTime() - start >= kEndlessScanSliceMs) return false;
    SongHeader h{};
    ScanHeader(songList[e.folder].charts[e.chart].filePath.data(), h, nullptr);
    ++e.chart;
    ++e.scanned;
    if (h.player == 1) {
      endlessList.push_back(h);
      ++e.found;
    }
  }
}

}  // namespace

void EndlessSelectStart(const std::string &jukebox) {
  if (options.playMode == 0) options.playMode = 1;
  e.name = jukebox;
  e.screenState = kJukeboxEnter;
  e.building = false;
}

EndlessSelectResult EndlessSelectTick() {
  if (!e.building) {
    if (e.screenState != kJukeboxEnter && e.screenState != kJukeboxRunning) e.screenState = kJukeboxEnter;
    if (options.playMode == 0) options.playMode = 1;
    JukeboxSelectTick(e.screenState, e.name, true);
    if (e.screenState == kJukeboxCancelled) return EndlessSelectResult::kCancelled;
    if (e.screenState != kJukeboxChosen) return EndlessSelectResult::kRunning;
    BuildSongList(false, e.name);
    endlessList.clear();
    e.building = true;
    e.folder = e.chart = 0;
    e.scanned = e.found = 0;
    e.total = CountCharts();
    return EndlessSelectResult::kRunning;
  }
  if (!ScanSlice()) return EndlessSelectResult::kRunning;
  e.building = false;
  // The screen opens again: after no chart, or after the endless play.
  e.screenState = kJukeboxEnter;
  if (endlessList.empty()) return EndlessSelectResult::kRunning;
  endlessPass = 1;
  endlessPosition = 0;
  ShuffleEndlessList();
  return EndlessSelectResult::kStart;
}

void EndlessSelectDraw() {
  if (!e.building) {
    DrawJukeboxSelect(true, nullptr);
    return;
  }
  DrawBackground();
  char text[96];
  std::snprintf(text, sizeof text, "NOW SEARCHING BMS/BME... %d/%d (%d FOUND)", e.scanned, e.total, e.found);
  DrawText(15, 435, text, 7);
}
