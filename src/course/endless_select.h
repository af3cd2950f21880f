// The endless selection: the jukebox screen in endless mode, then the
// endless list of the chosen jukebox's single-player charts, built a slice
// per frame so a large library shows its progress.
#pragma once
#include <cstdint>
#include <string>

enum class EndlessSelectResult : int8_t {
  kRunning,    // the screen or the list building goes on
  kCancelled,  // the player left: back to the course list
  kStart,      // endlessList is ready: the caller starts the endless play
};

struct EndlessSelectState {
  int32_t screenState = 0;  // the jukebox screen's state (1 enter ... 3 chosen, 0 cancelled)
  std::string name;         // the jukebox field
  bool building = false;    // header scans of the chosen jukebox under way
  size_t folder = 0, chart = 0;  // next chart to scan
  int32_t scanned = 0, total = 0, found = 0;
};
extern EndlessSelectState endlessSelect;

// Opens the selection with `jukebox` as the name field (the playMode 0 is
// made 1).
void EndlessSelectStart(const std::string &jukebox);
// One frame's tick. On kStart endlessList holds the shuffled charts, the
// pass is 1 and the position 0; the selection is ready to open again, as
// it does after the endless play.
EndlessSelectResult EndlessSelectTick();
// The jukebox screen, or the progress of the list building.
void EndlessSelectDraw();
// How many ms of header scans one frame may do.
constexpr uint32_t kEndlessScanSliceMs = 50;
