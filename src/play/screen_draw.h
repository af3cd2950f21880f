// Shared by the play screen's drawing files and the chart pictures: the
// picture slots, the work surfaces and the sprite helpers over the skin map.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "play/play.h"
#include "settings/option_block.h"

// One of the chart's #BMP pictures.
struct PictureSlot {
  std::string name;  // the path it was loaded from; empty when none
  int32_t width = 0, height = 0;
  Surface *surface = nullptr;
  uint8_t state = 0;  // 0 empty, 1 loaded, 2 loaded earlier and not yet confirmed, 3 failed
};
constexpr int kPictureSlots = kPictureIds;  // by #BMP id
extern std::array<PictureSlot, kPictureSlots> pictureSlots;
// 640 x 480 (stage transitions) and 256 x 256 (the composed picture area).
extern Surface *stageWork;
extern Surface *bgaWork;
// A video opened for the running chart: the picture area shows its frames,
// and its last frame after the end. Set by LoadChartPictures.
extern bool videoOpen;
// Base and layer last composed into bgaWork (-1: compose again).
extern int32_t bgaComposedBase, bgaComposedLayer;

// Draws the picture area (base, layer) through `crops` as the STANDARD style
// does, at (x, y) of `target`.
void ComposeBga(Surface *target, const BgaTable &crops, int32_t x, int32_t y, int32_t base, int32_t layer,
                bool fillBlack);

// Sprites of the skin pictures. Keyed (black transparent) copies to the back
// buffer, clipped to the screen.
void DrawPlaySprite(int32_t x, int32_t y, skin::Rect r);
void DrawFontSprite(int32_t x, int32_t y, skin::Rect r);
// The same rectangle stretched to (left, top)-(right, bottom).
void StretchPlaySprite(int32_t left, int32_t top, int32_t right, int32_t bottom, skin::Rect r);
// A group's lane strips: play-picture sprites drawn at (x, 0) in order, then,
// when `darken`, [left, right) x [0, bottom) darkened to half. While the
// strips are wholly opaque and cover that rectangle, the result is kept
// composed between frames and each frame copies it whole.
struct StripSprite {
  int32_t x;
  skin::Rect r;
};
void DrawLaneStrips(int group, const StripSprite *strips, int count, int32_t left, int32_t right, int32_t bottom,
                    bool darken);
// True when the textured (3D) path draws the effects.
bool Textured();
// Darkens a screen rectangle to `keep`/256 of its brightness.
void DarkenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t keep);

// The judgement line's y: 420 less the line offset of the play modifiers.
int32_t JudgeLineY();
// Pixels above the line of an object `ticks` ahead at `scroll` pixels per
// 1000 ticks (times `factor`), bent by "parabolic" or "gravity"; long notes
// take only the parabolic bend. Inline: the note walk calls it for every
// visible note, and the divisions by constants become multiplications.
inline int32_t FallDistance(int64_t ticks, int32_t scroll, float factor, bool longNote) {
  int64_t d = static_cast<int64_t>(static_cast<float>(ticks * scroll) * factor) / 1000;
  d = std::clamp<int64_t>(d, -100000, 100000);
  const int bend = playModifiers.bytes[kBendByte];
  if (bend == 1) d = (2 * d - d * d / 210) * 2;
  else if (bend == 2 && !longNote) d = 2 * d - d * d / 420;
  return static_cast<int32_t>(d);
}
// Lane kind of a lane: 0 scratch, 1 odd key, 2 even key.
int LaneKind(int lane);
// Width of the lane's column in the current layout.
int32_t LaneWidth(const LaneLayout &layout, int lane);

// The play screen's drawing that the play's calls (play/play.h) build on.
// The panel's tempo figure: "%4d" of the shown tempo, or "0.244" for a
// tempo under 1 BPM that would read as 0.
std::string PanelTempoText(float bpm, int32_t bpmShown, int32_t tempo);
// The panel's visible-time figure beside the speed: "%dms", at most 9999.
std::string VisibleTimeText(int32_t ms);
void ScreenMeasureLines(const PlayState &play, const Chart &chart, int stage);
void ScreenLongNotes(const PlayState &play, const Chart &chart);
// The top cover and the lift over every shown lane group (none when both
// are 0), drawn over the notes.
void ScreenLaneCovers(const LaneLayout &layout);
// A landmine of `lane` whose middle is at `y`.
void ScreenMine(int32_t y, int lane, const LaneLayout &layout);
void ScreenLongNote(int32_t yStart, int32_t yEnd, int lane, int phase, const LaneLayout &layout, bool held);
void ResetBeams();
void ResetEffects();
void ResetPanel();
// The chart of the running frame: its length for the panel's clock and its
// key sounds for the EFFECT keys.
void NotePanelChart(const Chart &chart);
