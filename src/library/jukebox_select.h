// The jukebox selection screen: picks a jukebox folder of groupList for the
// endless course (endless mode) or for song select (jukebox mode). The
// caller owns the screen state and the name field.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart.h"

// Screen state values, owned by the caller: it sets kJukeboxEnter to open
// the screen and reads kJukeboxChosen or kJukeboxCancelled when it ends.
enum JukeboxScreenState : int32_t {
  kJukeboxCancelled = 0,
  kJukeboxEnter = 1,
  kJukeboxRunning = 2,
  kJukeboxChosen = 3,
};

struct JukeboxSelectState {
  int32_t cursor = 0;          // index into groupList
  int32_t slide = 0;           // 0 to 300: the slide-in of the texts
  uint32_t lastFrameTime = 0;  // ms
  uint32_t lastMoveTime = 0;   // ms of the last cursor move
  int32_t repeatDelay = 450;   // ms before a held cursor key fires again
  int typedKey = 0;            // character of the last letter jump, until its key is released
  bool firstFrame = true;      // the first frame adds nothing to the slide
  int32_t chosenCursor = 0;    // the cursor of the last choice, for the caller
  // A folder move: 1 shows "NOW MOVING" for a frame, 2 moves, 3 shows the
  // failure until a key is pressed.
  int32_t movePhase = 0;
  std::string moveFrom, moveTo, moveMessage;
};
extern JukeboxSelectState jukeboxSelect;

// One frame's input and clock. `state` moves 1 -> 2 on entry and 2 -> 3 or 0
// when the screen ends; `name` is the current jukebox path on entry and the
// chosen path after a choice. In jukebox mode choosing the jukebox `name`
// already holds cancels (state 0); in endless mode every choice counts.
// With `moveFlag` pointing at 1, a choice other than "ALL JUKEBOX " moves the
// folder of `moving` into the chosen jukebox (a rename, never a copy) and
// the screen ends with state 3 also when the move failed.
void JukeboxSelectTick(int32_t &state, std::string &name, bool endless, uint8_t *moveFlag = nullptr,
                       const SongHeader *moving = nullptr);
// Renames the folder holding `chartPath` into `jukebox` (a path of groupList
// ending with '/'). Returns "" on success or the message to show: an
// existing destination, a move across file systems and every other failure
// are refused with their own text; nothing is ever copied.
std::string MoveChartFolder(std::string_view chartPath, std::string_view jukebox);
// Paints the frame from jukeboxSelect and groupList; changes nothing.
// `moving` is the chart whose folder is being moved, or null.
void DrawJukeboxSelect(bool endless, const SongHeader *moving);
// Back to the state before the first visit (tests).
void ResetJukeboxSelect();
