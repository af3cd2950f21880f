// Song select: the screen's tick and draw, the pieces of its display that
// other screens draw too, and the sound preview of the chart under the
// cursor.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/song_list.h"
#include "settings/option_block.h"

struct Chart;
struct SongHeader;

// The hidden modifiers (bytes of playModifiers), in the order of the
// modifier panel.
inline constexpr std::array<int, 9> kHiddenModifierBytes = {
    kKillByte,     kDModeByte,           kBendByte,         kKidsByte,     kScanFlagsByte,
    kDisframeByte, kScratchVariationByte, kNeurastheniaByte, kAccelatorByte};

// --- The screen ----------------------------------------------------------------

// One frame of the song-select screen (tick, then draw while `running`).
// Writes the chosen chart's path into `result`, or "\n" to go back; leaves it
// empty meanwhile. `caption` is empty for the normal screen, or the album
// editor's text.
void SongSelectFrame(std::string_view caption, std::string &result);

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
