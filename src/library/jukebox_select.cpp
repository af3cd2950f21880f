// The jukebox selection screen's tick (slide, cursor with wrap and key
// repeat, letter jumps, the endless options, the choice) and its draw.
#include "library/jukebox_select.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/option_block.h"

JukeboxSelectState jukeboxSelect;

namespace {

JukeboxSelectState &j = jukeboxSelect;

constexpr int kRows = 18;
constexpr int kCursorRow = 6;
constexpr int kSlideEnd = 300;

int Count() { return std::min(groupCount, static_cast<int>(groupList.size())); }

// The first character of a jukebox's shown name, upper case.
int Initial(int index) {
  std::string name;
  FolderDisplayName(groupList[static_cast<size_t>(index)], name);
  if (name.empty()) return 0;
  return std::toupper(static_cast<unsigned char>(name[0]));
}

void Move(int by, uint32_t now) {
  const int n = Count();
  j.cursor = ((j.cursor + by) % n + n) % n;
  PlaySystemSound(SELECT_MOVE, 0);
  j.lastMoveTime = now;
}

void EndlessOptions() {
  std::array<bool, kActionCount> forced{};
  if (ActionDown(P1SpKey, true) || ActionDown(P2SpKey, true)) {
    if (ActionDown(P1Btn4, false) || ActionDown(P2Btn4, false)) forced[SelectNotes] = true;
    if (ActionDown(P1Btn6, false) || ActionDown(P2Btn6, false)) forced[SelectView] = true;
  }
  if (ActionDown(SelectMode, false)) {
    PlaySystemSound(SELECT_MODE, 0);
    options.keyStyle = options.keyStyle == 1 ? 0 : 1;
  }
  if (ActionDown(SelectNotes, false) || forced[SelectNotes]) {
    PlaySystemSound(SELECT_MODE, 0);
    options.note = static_cast<int8_t>((options.note + 1) % 5);
  }
  if (ActionDown(SelectView, false) || forced[SelectView]) {
    PlaySystemSound(SELECT_MODE, 0);
    options.view = static_cast<int8_t>((options.view + 1) % 5);
  }
}

void KeyRepeat(uint32_t now) {
  if (!ActionDown(CursorUp, true) && !ActionDown(CursorDown, true)) {
    j.repeatDelay = 450;
    return;
  }
  // At a delay of 0 the keys are re-armed every frame.
  if (now - j.lastMoveTime > static_cast<uint32_t>(j.repeatDelay) || j.repeatDelay == 0) {
    SetActionLatch(CursorUp, 0);
    SetActionLatch(CursorDown, 0);
    j.repeatDelay = std::max(j.repeatDelay - 100, 0);
  }
}

void LetterJump(uint32_t now) {
  const int c = ReadTypedChar(false);
  if (j.typedKey != 0 && c != j.typedKey) j.typedKey = 0;
  if (c == 0 || c == 8 || c == j.typedKey) return;
  const int want = std::toupper(c);
  const int n = Count();
  int found = -1;
  for (int i = j.cursor + 1; i < n && found < 0; ++i)
    if (Initial(i) == want) found = i;
  for (int i = 0; i < j.cursor && found < 0; ++i)
    if (Initial(i) == want) found = i;
  if (found < 0) return;
  j.cursor = found;
  PlaySystemSound(SELECT_MOVE, 0);
  j.lastMoveTime = now;
  SetActionLatch(CursorUp, 0);
  SetActionLatch(CursorDown, 0);
  j.typedKey = c;
}

}  // namespace

std::string MoveChartFolder(std::string_view chartPath, std::string_view jukebox) {
  const size_t slash = chartPath.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "File not found.";
  const std::string from(chartPath.substr(0, slash));
  const size_t cut = from.rfind('/');
  const std::string own = cut == std::string::npos ? from : from.substr(cut + 1);
  // The destination is always inside the jukebox: never a name that leaves it.
  if (own.empty() || own == "." || own == ".." || jukebox.empty() || jukebox.back() != '/')
    return "File not found.";
  const std::string to = std::string(jukebox) + own;
  if (MoveFile(from, to)) return "";
  const int code = errno;
  switch (code) {
    case ENOENT: return "File not found.";
    case EEXIST:
    case ENOTEMPTY: return "File exists.";
    case EXDEV: return "Cannot move between file systems: nothing was moved.";
    case EIO: return "File/directory is corrupted.";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "ERROR CODE : %d", code);
      return text;
    }
  }
}

namespace {

bool AnyKeyPressed() {
  for (int code = 1; code < kKeyCount; ++code)
    if (CodeNewlyPressed(code)) return true;
  return ActionDown(CursorSelect, false) || ActionDown(CursorCancel, false);
}

}  // namespace

void JukeboxSelectTick(int32_t &state, std::string &name, bool endless, uint8_t *moveFlag,
                       const SongHeader *moving) {
  const uint32_t now = timeGetTime();
  if (state == kJukeboxRunning && j.movePhase != 0) {
    if (j.movePhase == 1) {
      j.movePhase = 2;  // this frame showed what is being done
      return;
    }
    if (j.movePhase == 2) {
      j.moveMessage = MoveChartFolder(j.moveFrom, j.moveTo);
      if (j.moveMessage.empty()) {
        j.movePhase = 0;
        state = kJukeboxChosen;
      } else {
        // Only a key pressed once the message shows puts it away.
        DropUnseenPresses();
        j.movePhase = 3;
      }
      return;
    }
    PollInput();
    if (AnyKeyPressed()) {
      j.movePhase = 0;
      state = kJukeboxChosen;
    }
    return;
  }
  if (state == kJukeboxEnter) {
    j.slide = 0;
    j.repeatDelay = 450;
    j.cursor = 0;
    j.typedKey = 0;
    j.firstFrame = true;
    for (int i = 0; i < Count(); ++i) {
      if (groupList[static_cast<size_t>(i)] == name) {
        j.cursor = i;
        break;
      }
    }
    state = kJukeboxRunning;
  }
  if (state != kJukeboxRunning) return;
  if (j.firstFrame) {
    j.firstFrame = false;
  } else if (j.slide < kSlideEnd) {
    j.slide = std::min<int64_t>(kSlideEnd, static_cast<int64_t>(j.slide) + (now - j.lastFrameTime));
  }
  j.lastFrameTime = now;
  PollInput();
  if (endless) EndlessOptions();
  const int n = Count();
  if (n > 0) {
    j.cursor = std::clamp(j.cursor, 0, n - 1);
    if (ActionDown(CursorDown, false)) Move(1, now);
    if (ActionDown(CursorUp, false)) Move(-1, now);
  }
  if (ActionDown(CursorSelect, false)) {
    PlaySystemSound(SELECT_ENTER, 0);
    if (n <= 0) {
      // No jukebox at all: nothing to choose.
      state = kJukeboxCancelled;
      return;
    }
    const std::string &chosen = groupList[static_cast<size_t>(j.cursor)];
    if (!endless && moveFlag && *moveFlag == 1 && moving) {
      j.chosenCursor = j.cursor;
      if (chosen == kAllJukebox) {
        state = kJukeboxChosen;
        return;
      }
      const std::string path = moving->filePath.data();
      const std::string folder = path.substr(0, path.rfind('/') + 1);
      const std::string own = folder.size() > 1 ? folder.substr(folder.rfind('/', folder.size() - 2) + 1) : "";
      if (strcasecmp((chosen + own).c_str(), folder.c_str()) == 0) *moveFlag = 0;
      j.moveFrom = path;
      j.moveTo = chosen;
      j.movePhase = 1;
      return;
    }
    if (endless || chosen != name) {
      name = chosen;
      j.chosenCursor = j.cursor;
      state = kJukeboxChosen;
    } else {
      state = kJukeboxCancelled;
    }
    return;
  }
  if (ActionDown(CursorCancel, false)) {
    PlaySystemSound(SELECT_ENTER, 0);
    state = kJukeboxCancelled;
    return;
  }
  KeyRepeat(now);
  if (n > 0) LetterJump(now);
}

namespace {

uint32_t SkinColour(int which) {
  const auto &c = options.skinColours[static_cast<size_t>(which)];
  return c[0] | (c[1] << 8) | (c[2] << 16);
}

void Shadowed(int32_t x, int32_t y, const char *text) {
  DrawGdiTextCached(x + 2, y + 2, text, 0x000000);
  DrawGdiTextCached(x, y, text, 0xFFFFFF);
}

}  // namespace

void DrawJukeboxSelect(bool endless, const SongHeader *moving) {
  const int32_t slide = j.slide;
  DrawBackground();
  if (j.movePhase == 1 || j.movePhase == 2) {
    DrawText(15, 435, "NOW MOVING BMS/BME...", 7);
    return;
  }
  if (j.movePhase == 3) {
    DrawText(15, 15, j.moveMessage, 7);
    return;
  }
  const int n = Count();
  DrawListScrollBar(std::clamp(j.cursor, 0, std::max(n - 1, 0)), n, static_cast<int>((timeGetTime() / 250) % 4));
  const uint32_t highlight = SkinColour(0);
  if (endless) {
    DrawRect(10, 10, SelectSurface, 1, 115, 363, 189, kBlitKeyed);
    DrawText(32, 98, "ENDLESS COURSE SELECTION", 1);
    SongHeader blank{};
    blank.player = options.playMode;
    blank.sevenKey = options.keyStyle;
    blank.pictureLayers = 1;
    DrawChartBadges("", blank);
    Shadowed(650 - slide, 261, "ENDLESS COURSE");
  } else {
    DrawRect(10, 10, SelectSurface, 1, 14, 363, 88, kBlitKeyed);
    Shadowed(650 - slide, 261, "JUKEBOX");
    if (moving) {
      Shadowed(650 - slide, 281, "Where does the BMS go?");
      DrawGdiTextCached(650 - slide, 320, moving->filePath.data(), highlight);
      DrawGdiTextCached(650 - slide, 350, moving->genre.data(), highlight);
      char line[600];
      std::snprintf(line, sizeof line, "%s : %s", moving->artist.data(), moving->title.data());
      DrawGdiTextCached(650 - slide, 370, line, highlight);
    }
  }
  std::string name;
  const uint32_t listColour = SkinColour(1);
  for (int r = 0; r < kRows; ++r) {
    const int index = j.cursor + r - kCursorRow;
    if (index < 0 || index >= n) continue;
    const int depth = FolderDisplayName(groupList[static_cast<size_t>(index)], name);
    if (r == kCursorRow) {
      DrawGdiTextCached(29, 530 - slide, name, 0x000000);
      DrawGdiTextCached(28, 528 - slide, name, 0x000000);
      DrawGdiTextCached(31, 529 - slide, name, 0x000000);
      DrawGdiTextCached(30, 529 - slide, name, highlight);
    } else {
      DrawGdiTextCached(slide + 16 * depth - 270, 110 + 20 * r, name, listColour);
    }
  }
}

void ResetJukeboxSelect() { j = JukeboxSelectState{}; }
