// The song-select frame: title panel, scroll bar, jukebox names, position,
// the rows of the folder under the cursor and the folders around it, the
// replay label, the move bar, the badges and the chart's information panel.
// Reads the screen state and the song list; changes nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/program.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/option_block.h"

namespace {

const SongSelectState &s = songSelect;

enum ListColour : int {
  kSelectClear = 0, kUnselectedClear, kInFolderClear, kSelectUnclear, kUnselectedUnclear, kInFolderUnclear,
};
uint32_t Colour(int which) {
  const auto &c = options.skinColours[static_cast<size_t>(which)];
  return c[0] | (c[1] << 8) | (c[2] << 16);
}

void Piece(int32_t x, int32_t y, const skin::Rect &r) {
  DrawRect(x, y, SelectSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
}

const SongHeader &Shown(const SongFolder &f) {
  static const SongHeader none{};
  if (f.charts.empty()) return none;
  return f.charts[std::min<size_t>(f.chartCursor, f.charts.size() - 1)];
}

int Digits(int v) {
  char t[16];
  return std::snprintf(t, sizeof t, "%d", v);
}

void Level(int32_t x, int32_t y, int level) {
  char t[16];
  std::snprintf(t, sizeof t, "%d", level);
  DrawText(x + 4 * (8 - Digits(level)), y, t, 7);
}

// Names of the jukebox ring, "ALL JUKEBOX " left out.
void JukeboxNames() {
  const int ring = groupCount - 1;
  std::string name;
  if (ring > 0) {
    const int at = std::clamp(currentGroupIndex, 0, ring - 1);
    auto nameAt = [&](int by) {
      FolderDisplayName(groupList[static_cast<size_t>(((at + by) % ring + ring) % ring)], name);
      return name;
    };
    const uint32_t grey = Colour(kInFolderUnclear);
    DrawGdiTextCached(22, 444, nameAt(-1), grey);
    DrawGdiTextCached(22, 428, nameAt(-2), grey);
    DrawGdiTextCached(138, 460, nameAt(1), grey);
    DrawGdiTextCached(234, 460, nameAt(2), grey);
  }
  if (currentGroup == kAllJukebox) {
    name.assign(kAllJukebox.substr(0, kAllJukebox.size() - 1));
  } else {
    FolderDisplayName(currentGroup, name);
  }
  DrawGdiTextCached(37, 460, name, 0x000000);
  DrawGdiTextCached(38, 460, name, 0xFFFFFF);
}

struct Room {
  int32_t above = 0, below = 0;
};

Room FolderRows(const SongFolder &f, bool special) {
  Room room;
  const int c = f.chartCursor;
  for (int j = 0; j < f.chartCount && j < static_cast<int>(f.charts.size()); ++j) {
    if (j == c) continue;
    const int32_t y = 232 + (j - c) * s.spread;
    if (!(10 < y && y < 470)) continue;
    const int32_t dx = 5 * (j - c);
    const SongHeader &h = f.charts[static_cast<size_t>(j)];
    if (!special) {
      DrawLevelMark(25 + dx, y, h.playLevel);
      Level(dx, y, h.playLevel);
    }
    DrawGdiTextCached(50 + dx, y, h.title.data(),
                      Colour(special || h.hasScore ? kInFolderClear : kInFolderUnclear));
    (j < c ? room.above : room.below) += s.spread;
  }
  return room;
}

void CursorRow(const SongFolder &f, const SongHeader &t, bool special) {
  const char *title = t.title.data();
  DrawGdiTextCached(48, 231, title, 0);
  DrawGdiTextCached(49, 233, title, 0);
  DrawGdiTextCached(51, 232, title, 0);
  if (!special) {
    DrawLevelMark(25, 232, t.playLevel);
    Level(0, 234, t.playLevel);
  }
  DrawGdiTextCached(50, 232, title, Colour(special || t.hasScore ? kSelectClear : kSelectUnclear));
  DrawNewMarker(25, 232, f.isNew != 0);
}

void OtherFolders(const Room &room) {
  for (int k = 0; k < 14; ++k) {
    if (k == 5) continue;
    const int index = s.cursor + k - 5;
    if (index < 0 || index >= songCount) continue;
    int32_t y = 112 + 24 * k;
    if (k < 5) y -= room.above;
    else y += room.below;
    if (!(90 < y && y < 430)) continue;
    const SongFolder &f = songList[static_cast<size_t>(index)];
    const SongHeader &h = Shown(f);
    const bool special = index == songCount - 1;
    const int32_t width = DrawGdiTextCached(
        50, y, h.title.data(), Colour(special || h.hasScore ? kUnselectedClear : kUnselectedUnclear));
    if (!special) {
      char count[16];
      std::snprintf(count, sizeof count, "%d", f.chartCount);
      DrawText(width + 55, y + 8, count, 3);
      DrawLevelMark(25, y, h.playLevel);
      Level(0, y + 2, h.playLevel);
    }
    DrawNewMarker(25, y, f.isNew != 0);
  }
}

void MoveBar(const SongHeader &t, int phase) {
  const char *path = t.filePath.data();
  DrawGdiTextCached(49, 249, path, 0);
  DrawGdiTextCached(51, 251, path, 0);
  if (hwEffects && device3D) {
    // Untextured, red on the left fading to grey on the right.
    const float top = static_cast<float>(227 + phase), bottom = static_cast<float>(251 - phase);
    const uint32_t left = 0xBBFF0000, right = 0xAA3E3E3E;
    const QuadVertex quad[4] = {{0, top, 0, 1, left, 0, 0, 0},
                                {640, top, 0, 1, right, 0, 0, 0},
                                {0, bottom, 0, 1, left, 0, 0, 0},
                                {640, bottom, 0, 1, right, 0, 0, 0}};
    device3D->SetTexture(0, nullptr);
    device3D->DrawQuad(quad);
    ResetCurrentTexture();
  }
  const int32_t w = DrawGdiTextCached(50, 250, path, Colour(kSelectClear));
  DrawText(50 + w + 10, 250, "move?", 7);
}

void InfoPanel(const SongHeader &t, int phase) {
  const int i = s.introCounter;
  if (t.rank >= 1 && t.rank <= 4) Piece(350, 440, skin::JudgeRankRect(t.rank));
  if (t.genre[0]) {
    DrawGdiTextCached(451 * i / 20 - 101, 253, t.genre.data(), 0);
    DrawGdiTextCached(452 * i / 20 - 101, 251, t.genre.data(), 0);
    DrawGdiTextCached(450 * i / 20 - 101, 252, t.genre.data(), 0xFAF0F0);
  }
  if (t.artist[0]) {
    DrawGdiTextCached(649 - 15 * i, 231, t.artist.data(), 0);
    DrawGdiTextCached(650 - 15 * i, 231, t.artist.data(), 0xFAF0F0);
  }
  DrawLevelIcons(430, 440, i, t.playLevel);
  // The right panel: slot lines while a slot is being chosen, else the ranking.
  const int32_t x = 330 + 15 * (20 - i);
  for (int k = 0; k < 10; ++k) {
    const std::string &line = replaySlot >= 10 ? s.slotLines[k] : s.ranking[k];
    if (line.empty()) {
      if (replaySlot < 10) break;
      continue;
    }
    // The slot being chosen, or the ranking place the last play took.
    const bool current = replaySlot >= 10 ? k == replaySlot - 10 : k + 1 == lastRank;
    DrawText(x, 40 + 17 * k - (current ? phase : 0), line, current ? 1 : 0);
  }
  for (int row = 0; row < 4; ++row) Piece(380, 280 + 30 * row, skin::InfoFrameRect(row));
  char text[32];
  const int bpm = static_cast<int>(t.bpm);
  std::snprintf(text, sizeof text, "%5d", i < 20 ? bpm - 3 * (20 - i) : bpm);
  DrawText(530, 280, text, 4);
  const Chart *c = s.previewChart;
  std::snprintf(text, sizeof text, "%5d", c ? s.previewNotes : s.shownNotes);
  DrawText(530, 310, text, 4);
  if (c) {
    const int seconds = c->lengthMs / 1000;
    std::snprintf(text, sizeof text, "%2d:%.2d", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%2d:%.2d", s.shownLength / 60, s.shownLength % 60);
  }
  DrawText(530, 340, text, 4);
  std::snprintf(text, sizeof text, "%5d", i < 20 ? s.shownPlays : t.playCount);
  DrawText(530, 370, text, 4);
}

}  // namespace

void DrawSongSelect(std::string_view caption) {
  DrawBackground();
  if (s.attachShown || songCount <= 0 || !listValid) {
    DrawText(15, 455, s.rescanPending ? "NOW RESCANNING BMS/BME..." : "NOW ATTACHING BMS/BME...", 7);
    return;
  }
  const int cursor = std::clamp(s.cursor, 0, songCount - 1);
  const SongFolder &f = songList[static_cast<size_t>(cursor)];
  const SongHeader &t = Shown(f);
  const bool special = cursor == songCount - 1;
  if (!caption.empty()) {
    Piece(10, 10, skin::HeaderPanelRect(1));
    DrawText(32, 98, caption, 1);
  } else {
    Piece(10, 10, skin::HeaderPanelRect(0));
  }
  const int phase = s.previewChart ? std::min(s.beatPhase, 3) : 0;
  DrawListScrollBar(cursor, songCount, phase);
  Piece(24, 464, skin::BeatMarkRect(phase));
  JukeboxNames();
  if (!special) {
    char pos[32];
    const int n = std::snprintf(pos, sizeof pos, "%d/%d", cursor + 1, songCount - 1);
    DrawText((90 - n) * 7, 460, pos, 1);
  }
  const Room room = FolderRows(f, special);
  CursorRow(f, t, special);
  OtherFolders(room);
  const int mode = playModifiers.bytes[kReplayModeByte];
  static const char *const kModeLabels[4] = {nullptr, "RECORD MODE", "REPLAY MODE", "DEMO PLAY"};
  if (mode >= 1 && mode <= 3) DrawText(355, 7 - phase, kModeLabels[mode], 7);
  if (playModifiers.bytes[kMoveMarkByte] == 1) MoveBar(t, phase);
  DrawChartBadges(caption, t);
  if (!special) InfoPanel(t, phase);
}
