// The song-select screen's tick: cursor and chart cursor with key repeat,
// jukebox switching, the special keys, player, mode, NOTE and VIEW, replay
// mode and the slot chooser, rescan and random choice, letter jumps, the
// preview load and the ranking read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "audio/audio.h"
#include "chart/chart.h"
#include "input/input.h"
#include "library/jukebox_select.h"
#include "library/library.h"
#include "library/select_option_keys.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "platform/random.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/option_block.h"

SongSelectState songSelect;

namespace {

SongSelectState &s = songSelect;

// What a frame chose.
struct Choice {
  SongSelectResult result = SongSelectResult::kChoosing;
  std::string chart;  // with kChart
};

bool Pressed(int action) { return ActionDown(action, false) || s.forced[action]; }
bool Held(int action) { return ActionDown(action, true) || s.forced[action]; }

bool Choosing() { return replaySlot >= 10; }
uint8_t &ReplayModeRef() { return playModifiers.bytes[kReplayModeByte]; }
uint8_t &MoveFlag() { return playModifiers.bytes[kMoveMarkByte]; }

SongFolder &Folder() { return songList[static_cast<size_t>(s.cursor)]; }
SongHeader &Shown(SongFolder &f) {
  static SongHeader none{};
  if (f.charts.empty()) return none;
  return f.charts[std::min<size_t>(f.chartCursor, f.charts.size() - 1)];
}
SongHeader &T() { return Shown(Folder()); }

// The preview's key sounds, the screen music and the MIDI music stop; the
// effect sound just played (enter, cancel) is left to sound out.
void StopAllSounds() {
  for (int i = 0; i < kKeySoundSlots; ++i) StopSound(i);
  StopMusicSounds();
  PauseMidi();
}

void ButtonsAsActions() {
  s.forced.fill(false);
  if (!ActionDown(P1SpKey, true) && !ActionDown(P2SpKey, true)) return;
  static constexpr int kAs[7] = {CursorLeft, SelectPlayer, CursorRight, SelectNotes, Jukebox, SelectView, CursorCancel};
  for (int b = 0; b < 7; ++b) {
    if (ActionDown(P1Btn1 + b, false) || ActionDown(P2Btn1 + b, false)) s.forced[kAs[b]] = true;
  }
}

void MoveCursor(int by, uint32_t now) {
  PlaySystemSound(SELECT_MOVE, 0);
  s.lastMoveTime = now;
  s.cursor = (s.cursor + by + songCount) % songCount;
  s.introCounter = 0;
  s.spread = 0;
  options.playMode = 0;
  MoveFlag() = 0;
}

void SwitchJukebox(int by) {
  MoveFlag() = 0;
  const int kept = groupCount - 1;  // without "ALL JUKEBOX "
  if (kept <= 0) return;
  int index = currentGroupIndex + by;
  if (index >= kept) index = 0;
  if (index < 0) index = kept - 1;
  currentGroupIndex = index;
  currentGroup = groupList[static_cast<size_t>(index)];
  listValid = false;
  FreeSelectPreview();
  s.previewState = 0;
}

void StartListBuild() {
  s.lastLevel = 0;
  s.introCounter = 0;
  s.cursor = 0;
  s.repeatDelay = 450;
  s.jukeboxState = 0;
}

// One frame of the jukebox screen opened by the JUKEBOX key: a choice of
// another jukebox switches the list to it; with a chart marked for moving,
// its folder goes to the chosen jukebox and the list is rescanned.
void JukeboxFrame() {
  std::string name = currentGroup;
  const bool moving = MoveFlag() == 1 || jukeboxSelect.movePhase != 0;
  JukeboxSelectTick(s.jukeboxState, name, false, &MoveFlag(), &s.selectedHeader);
  if (s.jukeboxState == kJukeboxChosen) {
    s.jukeboxState = 0;
    if (moving) {
      // A folder was moved (or the move failed): the list is scanned anew.
      MoveFlag() = 0;
      FreeSelectPreview();
      s.previewState = 0;
      StartListBuild();
      s.rescanPending = true;
      return;
    }
    currentGroup = name;
    currentGroupIndex = jukeboxSelect.chosenCursor;
    listValid = false;
    FreeSelectPreview();
    s.previewState = 0;
  } else if (s.jukeboxState == kJukeboxCancelled) {
    MoveFlag() = 0;
  }
}

void Select(Choice &choice) {
  PlaySystemSound(SELECT_ENTER, 0);
  SongHeader &t = T();
  const std::string_view path = t.filePath.data();
  const int mode = ReplayModeRef();
  if (mode == kReplayRecord || mode == kReplayPlayBack) {
    if (!path.empty() && path[0] == kSpecialChartMark) {
      ReplayModeRef() = kReplayNormal;
      return;
    }
    if (!Choosing()) {
      replaySlot += 10;
      for (int i = 0; i < 10; ++i) s.slotLines[i] = ReplaySlotLine(path, i);
      s.introCounter = 1;
      return;
    }
    if (mode == kReplayRecord || OpenChartReplay(path, replaySlot - 10)) {
      StopAllSounds();
      replaySlot -= 10;
      choice = {SongSelectResult::kChart, std::string(path)};
      FreeSelectPreview();
      s.previewState = 0;
    }
    return;
  }
  StopAllSounds();
  if (path == kRescanChart) {
    MoveFlag() = 0;
    StartListBuild();
    s.rescanPending = true;
    return;
  }
  if (path == kRandomChart && songCount > 1) {
    MoveFlag() = 0;
    SongFolder &f = songList[GameRandom() % static_cast<uint32_t>(songCount - 1)];
    if (f.chartCount > 0) {
      const SongHeader &h = f.charts[GameRandom() % static_cast<uint32_t>(f.chartCount)];
      choice = {SongSelectResult::kChart, h.filePath.data()};
      options.playMode = h.player;
      if (options.gameStyle == 2) options.keyStyle = static_cast<int8_t>(h.sevenKey);
    }
  } else {
    choice = {SongSelectResult::kChart, std::string(path)};
  }
  FreeSelectPreview();
  s.previewState = 0;
}

void StepPlayMode(const SongHeader &t) {
  int8_t &m = options.playMode;
  if (t.player == 1) m = m == 1 ? 4 : m == 4 ? 3 : 1;
  else if (t.player == 2 || t.player == 3) m = m == 2 ? 3 : 2;
}

void OptionKeys(std::string_view caption, uint32_t now) {
  if (!caption.empty()) return;
  SongHeader &t = T();
  if (Held(P2Autoplay)) {
    if (MoveFlag() == 0) {
      s.selectedHeader = t;
      if (t.filePath[0] != kSpecialChartMark && FileExists(t.filePath.data())) MoveFlag() = 1;
    }
  } else {
    MoveFlag() = 0;
  }
  if (Pressed(P1Autoplay)) {
    MoveFlag() = 0;
    uint8_t &mode = ReplayModeRef();
    ++mode;
    if (mode == 3 && Choosing()) mode = 1;
    if (mode >= 4) mode = 0;
    if (playModifiers.bytes[kNeurastheniaByte] == 1 || playModifiers.bytes[kMiniGameByte] == kMiniGameMark)
      mode = 0;
  }
  if (Choosing()) return;
  if (Pressed(SelectPlayer)) {
    PlaySystemSound(SELECT_MODE, 0);
    StepPlayMode(t);
  }
  RunSelectOptionKeys(Pressed, options);
}

void KeyRepeat(uint32_t now) {
  if (Choosing()) return;
  static constexpr int kKeys[4] = {CursorUp, CursorDown, CursorLeft, CursorRight};
  bool any = false;
  for (int a : kKeys) any = any || ActionDown(a, true);
  if (!any) {
    s.repeatDelay = 300;
    return;
  }
  // At a delay of 0 the key is re-armed in the frame it moved, so it moves
  // again in the next.
  if (now - s.lastMoveTime > static_cast<uint32_t>(s.repeatDelay) || s.repeatDelay == 0) {
    for (int a : kKeys) SetActionLatch(a, 0);
    s.repeatDelay = std::max(s.repeatDelay - 100, 0);
  }
}

void LetterJump() {
  // Read without latching, so a held cursor key's repeat is not disturbed.
  const int c = ReadTypedChar(false);
  if (s.typedKey != 0 && c != s.typedKey) s.typedKey = 0;
  if (c == 0 || c == 8 || c == s.typedKey) return;
  const int want = std::toupper(c);
  auto hit = [want](int i) {
    const SongHeader &h = Shown(songList[static_cast<size_t>(i)]);
    return std::toupper(static_cast<unsigned char>(h.title[0])) == want;
  };
  int found = -1;
  for (int i = s.cursor + 1; i < songCount - 1 && found < 0; ++i)
    if (hit(i)) found = i;
  for (int i = 0; i < s.cursor && found < 0; ++i)
    if (hit(i)) found = i;
  if (found < 0) return;
  s.cursor = found;
  options.playMode = T().player;
  s.introCounter = 0;
  s.typedKey = c;
}

void ReadRanking(SongHeader &t) {
  const std::string record = t.scorePath.data();
  for (int k = 1; k <= 10; ++k) {
    const std::string line = record.empty() ? std::string() : ReadProfileText("SCORE", std::to_string(k), record, 512);
    if (line.empty()) {
      for (int j = k - 1; j < 10; ++j) s.ranking[j].clear();
      return;
    }
    RankingEntry entry;
    ParseRankingLine(line, 0, entry);
    s.ranking[k - 1] = FormatRankingLine(k, entry);
    t.hasScore = 1;
  }
}

void LoadPreviewChart(const Choice &choice) {
  SongHeader &t = T();
  ReadRanking(t);
  if (s.previewDelay != 100 || choice.result != SongSelectResult::kChoosing) return;
  FreeSelectPreview();
  const std::string path = t.filePath.data();
  if (path.empty() || path[0] == kSpecialChartMark) {
    s.previewState = 2;
    return;
  }
  s.previewChart = LoadChart(path, options.preview == 0, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
  if (s.previewChart) {
    s.previewNotes = s.previewChart->notes1P + s.previewChart->notes2P;
    // Compressed key sounds are decoded on the preview's worker, so every
    // chart gets its preview.
    if (options.preview != 0) {
      s.previewState = 2;
    } else {
      PreviewStart(*s.previewChart);
      s.previewState = 1;
    }
    RecordSummary summary;
    ReadRecordSummary(t.scorePath.data(), summary);
    t.playCount = summary.playCount;
    return;
  }
  s.previewState = 2;
  if (path[0] == kFailedChartMark) return;
  std::snprintf(t.title.data(), t.title.size(), "LOAD FAIL:%s", path.c_str());
  std::snprintf(t.filePath.data(), t.filePath.size(), "?");
  WriteSongCache(currentGroup, songList);
  BuildSongList(false, currentGroup);
  s.cursor = std::min(s.cursor, songCount - 1);
}

void Animate(uint32_t now) {
  if (now - s.lastFrameTime <= 10) return;
  const int32_t d = static_cast<int32_t>(now - s.lastFrameTime);
  if (s.spread != 16) {
    s.spread += d / 5;
    if (s.spread > 17) s.spread = 18;
  }
  if (s.introCounter != 20) s.introCounter = std::min(s.introCounter + d / 10, 20);
  s.previewDelay += d / 2;
  if (s.previewDelay > 81) {
    if (s.previewDelay != 100 && !s.previewChart) s.previewDelay = 100;
    else if (s.previewDelay > 120) s.previewDelay = 200;
  }
  s.lastFrameTime = now;
}

// A frame that reads no keys still lets go of the ones released, so that a
// key pressed again afterwards counts as a new press.
void ReleaseKeys() {
  PollInput();
  for (int a = 0; a < kActionCount; ++a) ActionDown(a, true);
}

}  // namespace

void FreeSelectPreview() {
  PreviewStop();
  if (s.previewChart) FreeChart(s.previewChart);
  s.previewChart = nullptr;
}

void ResetSongSelect() {
  FreeSelectPreview();
  s = SongSelectState{};
}

namespace {

Choice ScreenTick(std::string_view caption) {
  Choice result;
  const uint32_t now = timeGetTime();
  if (now - s.lastFrameTime > 1000) s.lastFrameTime = now;
  if (s.introCounter == 0) {
    FreeSelectPreview();
    s.previewDelay = 0;
    s.previewState = 0;
    s.ranking[0].clear();
    s.introCounter = 1;
    s.lastFrameTime = now;
  }
  Animate(now);
  if (s.rescanPending || !listValid) {
    // The frame before shows what is being done.
    ReleaseKeys();
    if (!s.attachShown) {
      s.attachShown = true;
      return result;
    }
    BuildSongList(s.rescanPending, currentGroup);
    s.attachShown = s.rescanPending = false;
    StartListBuild();
    return result;
  }
  if (songCount <= 0) return result;
  s.cursor = std::clamp(s.cursor, 0, songCount - 1);
  if (s.jukeboxState != 0) {
    JukeboxFrame();
    return result;
  }
  PollInput();
  ButtonsAsActions();
  if (!Choosing()) {
    if (Pressed(CursorUp)) MoveCursor(-1, now);
    if (Pressed(CursorDown)) MoveCursor(1, now);
    if (Pressed(Jukebox)) {
      PlaySystemSound(SELECT_JUKE, 0);
      s.jukeboxState = 1;
      FreeSelectPreview();
      s.previewState = 0;
    }
    if (Pressed(P1NoteSpeedUp)) SwitchJukebox(1);
    if (Pressed(P1NoteSpeedDown)) SwitchJukebox(-1);
    if (!listValid) return result;
  } else {
    if (Pressed(CursorUp)) replaySlot = replaySlot == 10 ? 19 : replaySlot - 1;
    if (Pressed(CursorDown)) replaySlot = replaySlot == 19 ? 10 : replaySlot + 1;
  }
  SongFolder &f = Folder();
  if (!Choosing()) {
    if (Pressed(CursorRight)) {
      s.lastMoveTime = now;
      if (f.chartCursor + 1 < f.chartCount) {
        PlaySystemSound(SELECT_MOVE, 0);
        ++f.chartCursor;
        options.playMode = 0;
        s.introCounter = 0;
      }
    }
    if (Pressed(CursorLeft)) {
      s.lastMoveTime = now;
      if (f.chartCursor != 0) {
        PlaySystemSound(SELECT_MOVE, 0);
        --f.chartCursor;
        options.playMode = 0;
        s.introCounter = 0;
      }
    }
  }
  if (Pressed(CursorSelect) && MoveFlag() != 1) Select(result);
  if (s.rescanPending) return result;
  if (Pressed(CursorCancel)) {
    MoveFlag() = 0;
    if (!Choosing()) {
      PlaySystemSound(SELECT_ENTER, 0);
      StopAllSounds();
      result.result = SongSelectResult::kBack;
      FreeSelectPreview();
      s.previewState = 0;
    } else {
      s.introCounter = 1;
      replaySlot -= 10;
    }
  }
  OptionKeys(caption, now);
  KeyRepeat(now);
  LetterJump();
  if (!running) return result;
  SongHeader &t = T();
  if (s.introCounter < 10 && options.gameStyle == 2) options.keyStyle = static_cast<int8_t>(t.sevenKey);
  if (options.playMode == 0) options.playMode = t.player;
  if (t.playLevel != s.lastLevel) {
    s.introCounter = 0;
    s.lastLevel = t.playLevel;
  }
  if (s.previewChart && s.previewState == 1) {
    s.beatPhase = PreviewStep(*s.previewChart);
  } else if (!s.previewChart && s.previewState == 0 && playModifiers.bytes[kMiniGameByte] != kMiniGameMark) {
    LoadPreviewChart(result);
  }
  // The figures shown before a preview chart is loaded.
  s.shownNotes = static_cast<int32_t>(CosmeticRandom() % 1000);
  s.shownLength = static_cast<int32_t>(CosmeticRandom() % 240);
  const SongHeader &shown = T();
  s.shownPlays = shown.playCount > 0 ? static_cast<int32_t>(CosmeticRandom() % (shown.playCount + 1)) : 0;
  return result;
}

}  // namespace

SongSelectResult SongSelectTick(std::string_view caption, std::string &chosenChart) {
  const bool jukebox = s.jukeboxState != 0;
  Choice choice = ScreenTick(caption);
  // The list and the jukebox screen each take their own keys.
  if ((s.jukeboxState != 0) != jukebox) DropUnseenPresses();
  if (choice.result == SongSelectResult::kChart) chosenChart = std::move(choice.chart);
  return choice.result;
}

void SongSelectDraw(std::string_view caption) {
  if (s.jukeboxState != 0) DrawJukeboxSelect(false, MoveFlag() == 1 ? &s.selectedHeader : nullptr);
  else DrawSongSelect(caption);
}
