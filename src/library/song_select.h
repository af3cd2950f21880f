// Song select: the screen's tick and draw, the pieces of its display that
// other screens draw too, and the sound preview of the chart under the
// cursor.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/default_bindings.h"
#include "library/song_list.h"
#include "settings/option_block.h"


// The hidden modifiers (bytes of playModifiers), in the order of the
// modifier panel.
inline constexpr std::array<int, 9> kHiddenModifierBytes = {
    kKillByte,     kDModeByte,           kBendByte,         kKidsByte,     kScanFlagsByte,
    kDisframeByte, kScratchVariationByte, kNeurastheniaByte, kAccelatorByte};

// --- The screen ----------------------------------------------------------------

// What the screen keeps between frames.
struct SongSelectState {
  int32_t cursor = 0;            // song folder under the cursor
  uint32_t lastFrameTime = 0;    // ms of the last animation step
  int32_t introCounter = 0;      // 0 restarts the intro, which runs to 20
  int32_t spread = 0;            // line spacing of the rows of the folder under the cursor
  int32_t previewDelay = 0;      // the preview loads when this is exactly 100
  Chart *previewChart = nullptr;
  int32_t previewState = 0;      // 0 not tried, 1 playing, 2 none
  int32_t beatPhase = 0;         // 0-3
  uint32_t lastMoveTime = 0;
  int32_t repeatDelay = 450;     // ms before a held cursor key fires again
  int8_t lastLevel = 0;
  int32_t jukeboxState = 0;      // 0 closed
  int typedKey = 0;              // character of the last letter jump, until its key is released
  std::array<std::string, 10> ranking;    // ranking lines of the chart under the cursor, "" none
  std::array<std::string, 10> slotLines;  // replay slot lines while a slot is chosen
  SongHeader selectedHeader{};             // copy of the chart marked for moving
  // Work of the next frame: the list is built (after a frame showing what
  // is being done), with a rescan for "*SCN".
  bool attachShown = false, rescanPending = false;
  // The cosmetic figures shown while no preview chart is loaded, drawn anew
  // every frame.
  int32_t shownNotes = 0, shownLength = 0, shownPlays = 0;
  // The preview chart's note total when it loaded: the preview counts the
  // chart's own totals down as its notes sound, the panel shows the chart's.
  int32_t previewNotes = 0;
  // Actions that a button acts as while a special key is held, this frame.
  std::array<bool, kActionCount> forced{};
};
extern SongSelectState songSelect;

// What a song-select frame asks its caller for.
enum class SongSelectResult : int8_t {
  kChoosing,  // still choosing
  kChart,     // a chart was chosen: its path is handed over
  kBack,      // the player left the screen
};

// One frame's input, clock, list building, preview and ranking. On kChart
// `chosenChart` is the chosen chart's path; otherwise it is left alone.
// `caption` is empty for the normal screen, or the album editor's text.
SongSelectResult SongSelectTick(std::string_view caption, std::string &chosenChart);
// Paints the frame (the jukebox screen while it is open) from songSelect
// and the song list; changes nothing.
void SongSelectDraw(std::string_view caption);
// Paints the song list and the chart under the cursor; changes nothing.
void DrawSongSelect(std::string_view caption);
// The preview chart is freed and its pending samples dropped.
void FreeSelectPreview();
// Back to the state before the first visit (tests).
void ResetSongSelect();

// --- Display pieces (also drawn by the title and the course screens) ------------

// The list's scroll bar at the left edge; phase 0-3 picks the thumb's look.
void DrawListScrollBar(int cursor, int count, int phase);
// Player, key style, NOTE, VIEW and background badges of `header`, and the
// modifier panel.
void DrawChartBadges(std::string_view caption, const SongHeader &header);
// A mark and a name for each hidden modifier that is on.
void DrawModifierPanel();
// The dot circling a new song folder's level mark.
void DrawNewMarker(int32_t x, int32_t y, bool isNew);

// --- Preview ----------------------------------------------------------------------

// The preview's clock and cursor into the chart.
struct PreviewState {
  int32_t startTick = 0;  // tick the preview started from
  int32_t position = 0;   // current tick
  int32_t refTick = 0;
  uint32_t refTime = 0;   // ms of the last re-basing
  uint32_t stepTime = 0;  // ms at which position was last computed
  int32_t songTime = 0, songTimeBase = 0;  // ms at normal tempo
  size_t eventIndex = 0;  // last event that sounded
  float bpm = 130.0f;
  float initialBpm = 130.0f;
  bool ended = false;
};
extern PreviewState preview;

// Starts the preview of `chart` (stops the system sounds and music first).
int PreviewStart(Chart &chart);
// One step: sounds what is due, asks for the next samples, moves the clock.
// Returns the beat phase 0-4. Never waits for a decoder.
int PreviewStep(Chart &chart);
// The preview's chart is going away: drops its pending loads.
void PreviewStop();
// Waits until every sample asked for is decoded and in its slot (tests and
// benchmarks; the screen never waits).
void PreviewFinishLoads();
// Stops the decoding thread (shutdown and tests).
void StopPreviewWorker();
