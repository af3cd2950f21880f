// The course-select frame: the course list, the mode text, the chart panel
// of the course under the cursor with its level, the ranking or the replay
// slots; the album name entry; the album editor's rows. Reads the screen
// state; changes nothing.
#include <algorithm>
#include <cstdio>

#include "course/course.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "replay/replay.h"
#include "settings/option_block.h"

namespace {

// Draws one frame of course selection from the shared state in s and options. CourseSelectDraw
// picks the screen by substate: the browse screen combines list, chart panel and right panel, the
// name and edit screens draw their own rows, and the two chart-choosing substates go to
// DrawSongSelect. The other screens call DrawBackground first, since it covers the whole frame and
// also loads SelectSurface, the source of the icons, if it is absent. Cursors are clamped into
// local copies, so an out-of-range value is tolerated without being written back.
const CourseSelectState &s = courseSelect;

// The skin's list colours (options.skinColours): highlight, list, and the
// special entries' highlight and list colours.
enum ListColour : int { kHighlight = 0, kList = 1, kSpecialHighlight = 3, kSpecialList = 4 };
// Packs three components into a GDI colour with the first in the lowest byte: {255, 128, 0}
// becomes 0x000080FF.
uint32_t Colour(int which) {
  const auto &c = options.skinColours[static_cast<size_t>(which)];
  return c[0] | (c[1] << 8) | (c[2] << 16);
}

void Icon(int32_t x, int32_t y, int l, int t, int r, int b) { DrawRect(x, y, SelectSurface, l, t, r, b, kBlitKeyed); }

// Uses the length snprintf reports, so a minus sign counts too: -5 gives 2.
int Digits(int v) {
  char t[16];
  return std::snprintf(t, sizeof t, "%d", v);
}

// Steps through 0 to 3, one step per 150 ms. DrawBrowse reads it once per frame and passes it on,
// so the moving parts stay in step.
int BobPhase() { return static_cast<int>((timeGetTime() / 150) % 4); }

// Right-aligned to x 630 in style 1 (7 pixels a character).
void Position(int at, int count) {
  char pos[32];
  const int n = std::snprintf(pos, sizeof pos, "%d/%d", at, count);
  DrawText(630 - 7 * n, 460, pos, 1);
}

void ChartPanel(const CourseEntry &e) {
  const int a = s.introCounter;
  const int count = static_cast<int>(e.charts.size());
  // Five charts a page, rounded up: 12 charts give 3 pages. The minimum of 1 keeps the modulo
  // below from dividing by zero for an empty course.
  const int pages = std::max(1, count / 5 + (count % 5 > 0 ? 1 : 0));
  const int page = s.page % pages;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%dp (%d)", page + 1, pages, count);
  DrawText(555 - 10 * a, 60 + 10 * a, text, 1);
  int keyStyle = options.keyStyle;
  // Runs from the bottom row to the top, so the cards of earlier charts overlap those of later
  // ones. On a short last page the missing charts come first, hence continue and not break: with
  // 12 charts, page index 2 skips 14, 13 and 12, then draws 11 and 10.
  for (int i = 0; i < 5; ++i) {
    const int index = page * 5 + (4 - i);
    if (index >= count) continue;
    const SongHeader &h = e.charts[static_cast<size_t>(index)];
    const int y = 440 - 5 * i, xa = 425 + 2 * i, xb = 560 + 2 * i, v = 112 - 28 * i;
    const int p = h.player == 1 ? 364 : 534;
    Icon(xb - 180, y, p, 95, p + 33, 128);
    // In game style 2 the chart's own key count replaces the option, so the mismatch shift below
    // cannot apply.
    if (options.gameStyle == 2) keyStyle = h.sevenKey;
    // The base cell follows the key style, and a chart whose sevenKey differs moves one cell
    // right: 364 or 398 for style 0, 432 or 466 for style 1.
    int k = keyStyle == 0 ? 364 : 432;
    if (static_cast<int>(h.sevenKey) != keyStyle) k += 34;
    Icon(xa, y, k, 129, k + 33, 162);
    Icon(480, 420, 364 + 34 * options.note, 163, 397 + 34 * options.note, 196);
    Icon(525, 420, 364 + 34 * options.view, 197, 397 + 34 * options.view, 230);
    const int kind = std::clamp(h.pictureLayers, 0, 2);
    Icon(xb, y, 500 + 34 * kind, 129, 533 + 34 * kind, 162);
    // The moving parts meet when introCounter is 20: the mark comes from below and the number from
    // above, both reaching v + 278.
    DrawLevelMark(355, v - 20 * a + 678, h.playLevel);
    std::snprintf(text, sizeof text, "%d", h.playLevel);
    DrawText(362 - 4 * Digits(h.playLevel), v + 20 * a - 122, text, 7);
    DrawGdiTextCached(175 + 10 * a, v + 73 + 10 * a, h.genre.data(), Colour(kList));
    DrawGdiTextCached(378, v + a + 258, h.title.data(), 0);
    // Odd slots slide in from the right and even ones from the left. Both reach x 380 at
    // introCounter 20, two pixels right of and below the colour 0 copy, which then serves as a
    // shadow.
    const int x = (index % 5) % 2 == 1 ? 580 - 10 * a : 180 + 10 * a;
    DrawGdiTextCached(x, v + 280, h.title.data(), Colour(kHighlight));
    std::snprintf(text, sizeof text, "%3d", index + 1);
    DrawText(335, v + 20 * a - 122, text, 1);
  }
  Icon(15, 440, 364, 315, 434, 345);
  DrawLevelIcons(85, 440, a, e.level);
}

void RightPanel(int phase) {
  // Slides in from the right: x is 630 at introCounter 0 and 330 at 20.
  const int32_t x = 330 + 15 * (20 - s.introCounter);
  for (int k = 0; k < 10; ++k) {
    const std::string &line = s.choosingSlot ? s.slotLines[static_cast<size_t>(k)] : s.ranking[static_cast<size_t>(k)];
    // An empty line leaves its row blank; later lines keep their places because y depends on k.
    if (line.empty()) continue;
    const bool current = s.choosingSlot && k == replaySlot;
    DrawText(x, 40 + 17 * k - (current ? phase : 0), line, current ? 1 : 0);
  }
}

void DrawBrowse() {
  const int n = static_cast<int>(s.list.size());
  if (n == 0) return;
  const int phase = BobPhase();
  const int cursor = std::clamp(s.cursor, 0, n - 1);
  Icon(10, 10, 1, 14 + 101, 363, 88 + 101);
  DrawListScrollBar(cursor, n, phase);
  for (int r = 0; r < 14; ++r) {
    // The cursor stays on row 5, with up to five entries above and eight below. Rows past either
    // end of the list are skipped.
    const int at = cursor + r - 5;
    if (at < 0 || at >= n) continue;
    const CourseEntry &e = s.list[static_cast<size_t>(at)];
    const bool special = IsSpecialEntry(e);
    if (r == 5) {
      // Three offset copies in colour 0 form an outline and must come before the coloured text at
      // (61, 232), which covers their middle.
      DrawGdiTextCached(59, 230, e.title, 0);
      DrawGdiTextCached(60, 234, e.title, 0);
      DrawGdiTextCached(62, 234, e.title, 0);
      DrawGdiTextCached(61, 232, e.title, Colour(special ? kSpecialHighlight : kHighlight));
    } else {
      DrawGdiTextCached(60, 112 + 24 * r, e.title, Colour(special ? kSpecialList : kList));
    }
  }
  const CourseEntry &e = s.list[static_cast<size_t>(cursor)];
  const bool special = IsSpecialEntry(e);
  // The total is the number of course files, not the list size, so special entries get no
  // position.
  if (!special) Position(cursor + 1, CourseFileCount());
  static const char *const kModes[4] = {nullptr, "RECORD MODE", "REPLAY MODE", "DEMO PLAY"};
  const int mode = playModifiers.bytes[kReplayModeByte];
  if (mode >= 1 && mode <= 3) DrawText(355, 7 - phase, kModes[mode], 7);
  if (!special) ChartPanel(e);
  DrawModifierPanel();
  if (!special) RightPanel(phase);
}

void DrawNewName() {
  Icon(10, 10, 1, 14 + 101, 363, 88 + 101);
  DrawText(350, 265, "> Input new Album name.", 7);
  DrawText(360, 320, s.albumName + " ", 6);
  if (!s.message.empty()) DrawText(15, 440, s.message, 7);
}

void DrawEdit() {
  const CourseEntry &album = s.album;
  const int n = static_cast<int>(album.charts.size());
  // The last element of album.charts is the end row, not a chart, so an album being edited holds n
  // - 1 charts. With four elements the position runs from 1/3 to 3/3, and the end row shows none.
  if (n == 0) return;
  const int cursor = std::clamp(album.cursor, 0, n - 1);
  Icon(10, 10, 1, 14 + 101, 363, 88 + 101);
  char text[300];
  std::snprintf(text, sizeof text, "%s ... EDIT MODE", album.title.c_str());
  DrawText(32, 98, text, 1);
  const bool onDone = cursor == n - 1;
  for (int r = 0; r < 14; ++r) {
    const int at = cursor + r - 5;
    if (at < 0 || at >= n) continue;
    const SongHeader &h = album.charts[static_cast<size_t>(at)];
    std::snprintf(text, sizeof text, "%3d", at + 1);
    DrawText(57, 116 + 24 * r, text, 1);
    // The returned width places the REMOVE hint 15 pixels after the title, whatever its length.
    const int32_t w = DrawGdiTextCached(80, 112 + 24 * r, h.title.data(), Colour(r == 5 ? kHighlight : kList));
    const bool real = at != n - 1;
    if (real) {
      DrawLevelMark(45, 112 + 24 * r, h.playLevel);
      std::snprintf(text, sizeof text, "%d", h.playLevel);
      DrawText((13 - Digits(h.playLevel)) * 4, 114 + 24 * r, text, 7);
      if (r == 5) DrawChartBadges("", h);
    }
    if (r == 5 && !onDone) DrawText(80 + w + 15, 236, "<<< REMOVE", 1);
  }
  if (onDone) DrawText(30, 220, ">>> APPEND", 1);
  else DrawText(30, 220, ">>> INSERT", 0);
  DrawText(440, 160, "[  RIGHT ] : INSERT\n[   LEFT ] : REMOVE\n[ CANCEL ] : EDIT CANCEL", 2);
  if (!onDone) Position(cursor + 1, n - 1);
  if (!s.message.empty()) DrawText(32, 78, s.message, 7);
}

}  // namespace

void DrawCourseLoadProgress() {
  // With no count yet, the message goes over whatever the back buffer holds; once counting, the
  // frame is cleared first so that a shorter title leaves nothing of a longer one behind.
  if (s.loadingCount == 0) {
    DrawText(15, 450, "NOW ATTACHING COURSE DATA...", 7);
    return;
  }
  FillSurface(backBuffer, 0);
  char text[128];
  std::snprintf(text, sizeof text, "NOW ATTACHING COURSE DATA... %s [%d/%d]", s.loadingTitle.c_str(), s.loadingChart,
                s.loadingCount);
  DrawText(15, 450, text, 7);
}

void CourseSelectDraw() {
  switch (s.substate) {
    case kCourseBrowse:
      DrawBackground();
      DrawBrowse();
      break;
    case kCourseNewName:
      DrawBackground();
      DrawNewName();
      break;
    case kCourseEdit:
      DrawBackground();
      DrawEdit();
      break;
    case kCourseChooseChart:
    case kCourseDirect: {
      char caption[128];
      // album.cursor counts from 0, so the first chart is announced as Music 1.
      std::snprintf(caption, sizeof caption, "SELECT the Music %d for album '%s'", s.album.cursor + 1,
                    s.album.title.c_str());
      DrawSongSelect(caption);
      break;
    }
    default:
      DrawBackground();
      break;
  }
}
