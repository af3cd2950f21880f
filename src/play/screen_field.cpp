// The lane field: strips, frames, keys, key beams, measure lines, notes and
// long notes, all placed by the lane layout and the judgement line.
#include <algorithm>
#include <array>

#include <cstdio>

#include "chart/chart.h"
#include "platform/clock.h"
#include "play/play_course.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"

namespace {

// Heights live on between frames because DrawBeams moves them by elapsed time. `live` is false
// until the first update, when `time` holds nothing to measure from.
struct Beam {
  int32_t height = 0;  // pixels above the line
  uint32_t time = 0;   // last update
  bool live = false;
};
std::array<Beam, 16> beams;

// Lanes drawn in a group: the scratch and n keys.
int KeysShown(const LaneLayout &layout) { return layout.keyCount == 5 ? 5 : 7; }

bool GroupShown(int group) { return group == 0 || options.playMode != 1; }

// Lanes are numbered eight to a group, so five keys give 0 to 5 and 8 to 13, and lanes 6, 7, 14
// and 15 are skipped.
template <class F>
void ForEachLane(const LaneLayout &layout, F &&f) {
  for (int group = 0; group < 2; ++group) {
    if (!GroupShown(group)) continue;
    for (int column = 0; column <= KeysShown(layout); ++column) f(group * 8 + column);
  }
}

skin::Rect Cut(skin::Rect r, int32_t width, int32_t height) {
  r.right = static_cast<int16_t>(std::min<int32_t>(r.right, r.left + width));
  r.bottom = static_cast<int16_t>(std::min<int32_t>(r.bottom, r.top + height));
  return r;
}

// Alpha of a note at y under VIEW; 0 hides it, 255 draws it plainly.
int32_t NoteAlpha(int32_t y, int phase) {
  // The cuts below go by the distance from the line and move with it; the textured fades go by the
  // screen row y.
  const int32_t line = JudgeLineY();
  const int32_t d = line - y;
  switch (options.view) {
    case 1:
      if (d <= 209) return 0;
      // A note at y = 200 has alpha 20 * 255 / 60 = 85; above row 171 it is plain.
      return Textured() && y >= 171 ? std::clamp((220 - y) * 255 / 60, 0, 255) : 255;
    case 2:
      if (d > 210) return 0;
      return Textured() && y <= 219 ? std::clamp((y - 180) * 255 / 60, 0, 255) : 255;
    case 3:
      if (!Textured()) return phase < 7 ? 255 : 0;
      // Rises by 16 a phase to 240 at phase 15, holds at 16 and falls to 0 at 31.
      return phase <= 15 ? 16 * phase : std::max(0, 16 * (31 - phase));
    case 4: return 0;
    default: return 255;
  }
}

void NoteSprite(const LaneLayout &layout, int32_t x, int32_t y, int lane, int phase, int32_t alpha) {
  const int kind = LaneKind(lane);
  // Only keys have a half-width picture; the scratch keeps its own. Phases 0 to 31 give animation
  // frames 0 to 3.
  const skin::Rect r = layout.half && kind != 0 ? skin::NoteHalfRect(kind == 2) : skin::NoteRect(kind, phase / 8);
  if (alpha >= 255 || !Textured()) {
    DrawPlaySprite(x, y - 12, r);
    return;
  }
  const uint32_t a = static_cast<uint32_t>(alpha);
  DrawNamed(x, y - 12, "bufGameBMP", r.left, r.top, r.right, r.bottom, (a << 24) | (a << 16) | (a << 8) | a);
}

// Grey, so the GDI colour order does not matter.
constexpr uint32_t kCoverColour = 0x181818, kCoverEdgeColour = 0x787878;
// GDI order (0x00BBGGRR): red, near black, orange.
constexpr uint32_t kMineEdgeColour = 0x1010E0, kMineDarkColour = 0x141414, kMineStripeColour = 0x009AFF;

void FillRows(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  // Rows run to `bottom` inclusive, so top == bottom is one row; the test drops strips that shrink
  // to nothing.
  if (bottom >= top) FillRectClipped(backBuffer, left, top, right, bottom, colour);
}

bool LaneHidden(const LaneLayout &layout, int lane) {
  return layout.keyCount == 5 && (lane % 8 == 6 || lane % 8 == 7);
}

}  // namespace

// Works from back to front: lane strips, side frames, then the judgement line over them. Under
// disframe the strips and side frames are left out, but the line and the pieces beside it remain.
void DrawLanes(const LaneLayout &layout) {
  if (!backBuffer) return;
  const int32_t line = JudgeLineY();
  const bool disframe = playModifiers.bytes[kDisframeByte] != 0;
  for (int group = 0; group < 2; ++group) {
    if (!GroupShown(group)) continue;
    const int32_t left = group == 0 ? layout.left1 : layout.left2;
    const int32_t right = group == 0 ? layout.right1 : layout.right2;
    if (!disframe) {
      StripSprite strips[8];
      int count = 0;
      for (int column = 0; column <= KeysShown(layout); ++column) {
        const int lane = group * 8 + column;
        const bool automatic = playStats[kStatLaneAuto + lane] != 0;
        const int kind = LaneKind(lane);
        // Pictures 0 to 2 follow the lane kind; 3 and 4 are the scratch and the keys of lanes the
        // game plays.
        const int strip = kind == 0 ? (automatic ? 3 : 0) : (automatic ? 4 : kind);
        strips[count++] = {layout.laneX[lane], Cut(skin::LaneStripRect(strip), LaneWidth(layout, lane), line)};
      }
      DrawLaneStrips(group, strips, count, left, right, line, Textured());
      DrawPlaySprite(left - 4, 0, Cut(skin::LaneFrameRect(0), 4, line));
      DrawPlaySprite(right, 0, Cut(skin::LaneFrameRect(1), 4, line));
    }
    DrawPlaySprite(left - 4, line, skin::LaneFrameRect(2));
    DrawPlaySprite(right, line, skin::LaneFrameRect(3));
    // Five rows centred on the line, line - 2 to line + 2; DrawKeys starts just below at line + 3.
    DrawPlaySprite(left, line - 2, Cut(skin::JudgeLineRect(), right - left, 5));
  }
}

void DrawKeys(const LaneLayout &layout) {
  if (!backBuffer) return;
  const int32_t line = JudgeLineY();
  ForEachLane(layout, [&](int lane) {
    if (LaneHidden(layout, lane)) return;
    const bool down = playStats[kStatLaneDown + lane] != 0;
    const skin::Rect r = Cut(skin::KeyRect(LaneKind(lane), down ? 1 : 0), LaneWidth(layout, lane), 46);
    DrawPlaySprite(layout.laneX[lane], line + 3, r);
  });
}

// Advances the beams by the time since the last call as well as drawing them, so their speed does
// not hang on the frame rate. A beam rises 20 pixels a millisecond while its lane is down and
// falls 2, covering the 421 pixels in about 22 and 211 ms.
void DrawBeams(const PlayStats &stats, const LaneLayout &layout, int twoGroups, int keyCount) {
  const uint32_t now = timeGetTime();
  const int32_t line = JudgeLineY();
  for (int group = 0; group <= (twoGroups ? 1 : 0); ++group) {
    for (int column = 0; column <= (keyCount == 5 ? 5 : 7); ++column) {
      const int lane = group * 8 + column;
      Beam &b = beams[lane];
      const uint32_t elapsed = b.live ? now - b.time : 0;
      b.time = now;
      b.live = true;
      // A stall of a second or more moves nothing.
      const int32_t step = elapsed >= 1000 ? 0 : static_cast<int32_t>(elapsed);
      if (stats[kStatLaneDown + lane]) b.height = std::min(421, b.height + 20 * step);
      else b.height = std::max(0, b.height - 2 * step);
      // Tested only after the height and time are updated, so a beam keeps moving while nothing
      // can be drawn.
      if (b.height <= 0 || !backBuffer || LaneHidden(layout, lane)) continue;
      const int32_t x = layout.laneX[lane], w = LaneWidth(layout, lane);
      const skin::Rect r = Cut(skin::BeamRect(LaneKind(lane)), w, 64);
      // The beam picture fades to transparent by itself: a keyed stretch on
      // both paths (the software 3D device would cost a lane's area per beam).
      StretchPlaySprite(x, line - b.height, x + w, line, r);
    }
  }
}

void ScreenMeasureLines(const PlayState &play, const Chart &chart, int stage) {
  if (!backBuffer) return;
  const PlayState &s = play;
  const int32_t line = JudgeLineY();
  const int phase = static_cast<int>((s.playPosition % 256) / 8);
  for (int k = 0; k < 16; ++k) {
    const int m = s.measureIndex + k;
    // The index may equal measureCount, the line that closes the last measure, so measureStart
    // needs an entry for it.
    if (m < 0 || m > chart.header.measureCount) break;
    for (int group = 0; group < 2; ++group) {
      if (!GroupShown(group)) continue;
      const int32_t d = FallDistance(DrawnTicksAhead(play, chart.measureStart[m]),
                                     s.scroll[options.playMode == 3 ? 0 : group], 1.0f, false);
      if (d < 0 || d >= 421) continue;
      const int32_t y = line - d;
      const int32_t left = group == 0 ? play.layout.left1 : play.layout.left2;
      const int32_t right = (group == 0 ? play.layout.right1 : play.layout.right2) - 1;
      // Lines brighten as they fall: 120 at the top, 170 at y = 420. The product with 0x010101
      // copies the value into all three colours.
      const int32_t grey = std::clamp(y * 50 / 420 + 120, 0, 255);
      FillRectClipped(backBuffer, left, y, right, y, static_cast<uint32_t>(grey * 0x010101));
      // For 8 ticks in every 256 a second row lights up above the line, blue when the side's gauge
      // has reached the clear threshold, else red.
      if (phase == 0) {
        const int side = options.playMode == 3 ? 0 : group;
        const bool clear = playStats[kStatGauge + side] >= playStats[kStatClearThreshold];
        FillRectClipped(backBuffer, left, y - 1, right, y - 1, clear ? 0xFF0000 : 0x0000FF);
      }
      if (m == 0 && group == 0) {
        DrawGdiText(left + 3, y - 18, chart.header.title.data(), 0x000000);
        DrawGdiText(left + 4, y - 19, chart.header.title.data(), 0xFFFFFF);
      }
      // A course stage's last line announces the next stage.
      if (m == chart.header.measureCount && group == 0 && stage >= 1 && stage < kCourseChartSlots &&
          courseCharts[stage]) {
        char next[64];
        // `stage` counts from 1 while courseCharts starts at 0, so during stage 1 courseCharts[1]
        // is music 2.
        std::snprintf(next, sizeof next, "Next music %d", stage + 1);
        DrawGdiText(left + 4, y - 38, next, 0xFFFFFF);
        DrawGdiText(left + 4, y - 19, courseCharts[stage]->header.title.data(), 0xFFFFFF);
      }
    }
  }
}

void DrawNote(int32_t y, int lane, int phase, const LaneLayout &layout) {
  if (!backBuffer || lane < 0 || lane >= 16 || LaneHidden(layout, lane) || !GroupShown(lane / 8)) return;
  const int32_t alpha = NoteAlpha(y, phase);
  if (alpha <= 0) return;
  NoteSprite(layout, layout.laneX[lane], y, lane, phase, alpha);
}

void ScreenMine(int32_t y, int lane, const LaneLayout &layout) {
  if (!backBuffer || lane < 0 || lane >= 16 || LaneHidden(layout, lane) || !GroupShown(lane / 8)) return;
  if (NoteAlpha(y, 0) <= 0) return;
  // Hazard stripes, orange on black inside a red edge: nothing else falls
  // in these colours, so a mine is told from a note at a glance.
  const int32_t left = layout.laneX[lane] + 1, right = layout.laneX[lane] + LaneWidth(layout, lane) - 2;
  const int32_t top = y - 5, bottom = y + 4;
  if (right - left < 2) return;
  FillRows(left, top, right, bottom, kMineEdgeColour);
  FillRows(left + 1, top + 1, right - 1, bottom - 1, kMineDarkColour);
  // Stripes are 3 pixels wide, one every 6, and the last is cut at the inner edge.
  for (int32_t x = left + 1; x <= right - 1; x += 6) FillRows(x, top + 1, std::min(x + 2, right - 1), bottom - 1, kMineStripeColour);
}

// Distances grow upwards from the line, so the tail's is normally the larger. The body spans what
// the limits leave between the two ends, and the end notes go on top.
void ScreenLongNote(int32_t yStart, int32_t yEnd, int lane, int phase, const LaneLayout &layout, bool held) {
  if (!backBuffer || lane < 0 || lane >= 16 || LaneHidden(layout, lane) || options.view == 4) return;
  const int32_t line = JudgeLineY();
  // Distances of the two ends, limited to the lane.
  int32_t dHead = std::clamp(line - yStart, 0, 420);
  int32_t dTail = std::clamp(line - yEnd, 0, 420);
  // Hides the half next to the line: with the head at 50 and the tail at 300, the body runs from
  // 210 to 300. Two ends on the hidden side become equal and leave no body.
  if (options.view == 1) {
    dHead = std::max(dHead, 210);
    dTail = std::max(dTail, 210);
  } else if (options.view == 2) {
    dHead = std::min(dHead, 210);
    dTail = std::min(dTail, 210);
  }
  if (options.view == 3 && NoteAlpha(line - dHead, phase) <= 0) return;
  const int32_t x = layout.laneX[lane];
  if (dTail > dHead) {
    const skin::Rect body = skin::LongNoteBodyRect(LaneKind(lane), held ? 1 : 0);
    StretchPlaySprite(x, line - dTail, x + std::min<int32_t>(body.Width(), LaneWidth(layout, lane)), line - dHead,
                      Cut(body, LaneWidth(layout, lane), 16));
  }
  // The test uses the true position and the drawing the limited one, so an end inside the hidden
  // half appears at its border; distance 210 passes both cuts in NoteAlpha.
  if (yStart <= line && line - yStart <= 420) DrawNote(line - dHead, lane, phase, layout);
  if (line - yEnd >= 0 && line - yEnd <= 420) DrawNote(line - dTail, lane, phase, layout);
}

void ScreenLongNotes(const PlayState &play, const Chart &chart) {
  const PlayState &s = play;
  const int32_t line = JudgeLineY();
  const int phase = static_cast<int>((s.playPosition % 256) / 8);
  for (const LongNote &ln : chart.longNotes) {
    if (ln.lane < 0 || ln.lane >= 16) continue;
    const int64_t at = FieldPosition(s);
    if (ln.end < at) continue;  // the tail has passed
    const int result = ln.judgement & 0xFF;
    if (result == 1 || result == 2 || result == 255) continue;
    const int32_t scroll = s.scroll[SideOfLane(ln.lane)];
    int32_t dHead = FallDistance(DrawnTicksAhead(play, ln.start), scroll, ln.speed, true);
    const int32_t dTail = FallDistance(DrawnTicksAhead(play, ln.end), scroll, ln.speed, true);
    // Goes on to the next note instead of stopping, as each has its own speed and a later one may
    // be nearer.
    if (dHead > 420) continue;  // not on screen yet
    const bool held = ln.headState == 1 || ln.headState == 2 || ln.headState == 255;
    // A held or passed head stays on the line, and the body shortens as the tail comes down to it.
    if (dHead < 0 || held) dHead = 0;
    ScreenLongNote(line - std::clamp(dHead, 0, 3000), line - std::clamp(dTail, 0, 3000), ln.lane, phase, play.layout,
                   held);
  }
}

void ScreenLaneCovers(const LaneLayout &layout) {
  if (!backBuffer) return;
  const int32_t top = LaneCoverTopPixels(), bottom = LaneCoverBottomPixels();
  if (top <= 0 && bottom <= 0) return;
  const int32_t line = JudgeLineY();
  for (int group = 0; group < 2; ++group) {
    if (!GroupShown(group)) continue;
    const int32_t left = group == 0 ? layout.left1 : layout.left2;
    const int32_t right = (group == 0 ? layout.right1 : layout.right2) - 1;
    // A dark strip with a lighter edge on the lanes' side, so the player
    // sees where the open part begins.
    if (top > 0) {
      // A cover of 100 pixels fills rows 0 to 97 and puts its edge on 98 and 99; it reaches down
      // to the line at most.
      const int32_t edge = std::min(top, line) - 1;
      FillRows(left, 0, right, edge - 2, kCoverColour);
      FillRows(left, std::max(0, edge - 1), right, edge, kCoverEdgeColour);
    }
    if (bottom > 0) {
      // With the line at 420, a lift of 100 has its edge on rows 320 and 321 and fills 322 to 417,
      // leaving the five rows of the judgement line free.
      const int32_t edge = std::max(line - bottom, 0);
      FillRows(left, edge, right, edge + 1, kCoverEdgeColour);
      FillRows(left, edge + 2, right, line - 3, kCoverColour);
    }
  }
}

// With `live` cleared, the time between two plays does not count as elapsed.
void ResetBeams() {
  for (Beam &b : beams) b = Beam{};
}
