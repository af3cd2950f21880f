// The course-select screen's tick: the course list with its special
// entries, replay modes and the slot chooser, the new album name, the album
// editor (charts chosen through song select) and the direct selection of
// five charts.
#include <algorithm>
#include <cstdio>

#include "audio/audio.h"
#include "course/course.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/select_option_keys.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/option_block.h"

CourseSelectState courseSelect;

namespace {

CourseSelectState &s = courseSelect;

constexpr int kDirectCharts = 5;

bool Pressed(int action) { return ActionDown(action, false); }
bool Held(int action) { return ActionDown(action, true); }
uint8_t &ReplayModeRef() { return playModifiers.bytes[kReplayModeByte]; }

SongHeader NamedEntry(const char *path, const char *title) {
  SongHeader h{};
  std::snprintf(h.filePath.data(), h.filePath.size(), "%s", path);
  std::snprintf(h.title.data(), h.title.size(), "%s", title);
  return h;
}

// Shows the loading progress at once: the header scans run inside this tick.
void PresentProgress() {
  if (!running || !backBuffer) return;
  DrawCourseLoadProgress();
  Present();
}

void LoadList() {
  s.loadingTitle.clear();
  s.loadingChart = s.loadingCount = 0;
  PresentProgress();
  s.loadingDrawTime = timeGetTime();
  s.list = LoadCourseFiles(courseFolder, [](const CourseEntry &e, int k, int count) {
    const uint32_t now = timeGetTime();
    if (now - s.loadingDrawTime <= kCourseProgressMs) return;
    s.loadingTitle = e.title;
    s.loadingChart = k;
    s.loadingCount = count;
    s.loadingDrawTime = now;
    PresentProgress();
  });
  s.loadingTitle.clear();
  s.loadingChart = s.loadingCount = 0;
  static constexpr const char *kSpecial[3][2] = {{kNewAlbumEntry, "Make a New Album"},
                                                 {kDirectEntry, "Select 5 Muzix by Direct"},
                                                 {kEndlessEntry, "ENDLESS COURSE"}};
  for (const auto &sp : kSpecial) {
    CourseEntry e;
    e.fileName = sp[0];
    e.title = sp[1];
    s.list.push_back(std::move(e));
  }
  s.listLoaded = true;
  s.cursor = std::clamp(s.cursor, 0, static_cast<int32_t>(s.list.size()) - 1);
}

void FreeList() {
  s.list.clear();
  s.listLoaded = false;
}

const CourseEntry &Current() { return s.list[static_cast<size_t>(s.cursor)]; }

void StepIntro(uint32_t now) {
  if (s.introCounter == 0) {
    s.introCounter = 1;
    s.introTime = now;
    s.rankingRead = false;
    for (auto &line : s.ranking) line.clear();
    return;
  }
  if (now - s.introTime < 10) return;
  s.introCounter = std::min<int32_t>(s.introCounter + static_cast<int32_t>((now - s.introTime) / 10), 20);
  s.introTime = now;
}

void StepPage(uint32_t now) {
  if (now - s.pageTime < 1000) return;
  s.pageTime = now;
  ++s.page;
}

// The ranking is read once the intro has run, then kept until the cursor
// moves or the screen is entered again.
void ReadRanking() {
  if (s.rankingRead || s.introCounter < 20 || IsSpecialEntry(Current())) return;
  s.rankingRead = true;
  const std::string record = CourseRecordPath(Current().fileName);
  for (int k = 1; k <= 10; ++k) {
    const std::string line = ReadProfileText("SCORE", std::to_string(k), record, 512);
    if (line.empty()) break;
    RankingEntry entry;
    if (!ParseRankingLine(line, 0, entry)) break;
    s.ranking[static_cast<size_t>(k - 1)] = FormatRankingLine(k, entry);
  }
}

std::string CoursePathOf(const CourseEntry &e) { return courseFolder + e.fileName; }

// The course under the cursor becomes the one to start; its file is
// written again (its own name, so a file whose name differs from its title
// keeps its record). A recorded or replayed course carries its replay album
// id, which the course replay stores or compares.
CourseSelectResult StartCourse(bool withAlbumId) {
  currentCourse = Current();
  SaveCourseAs(courseFolder, currentCourse.fileName, currentCourse.title, currentCourse.charts);
  currentCourse.replayAlbumId = withAlbumId ? CourseAlbumId(currentCourse.charts) : 0;
  s.introCounter = 0;  // the ranking is read again when the course is over
  return CourseSelectResult::kStartCourse;
}

// `fileName` is the file of the album edited, empty for a new album (saved
// under a name of its title that no other album has).
void BeginAlbum(const std::string &title, std::vector<SongHeader> charts, const std::string &fileName) {
  s.album = CourseEntry{};
  s.album.title = title;
  s.album.fileName = fileName;
  s.message.clear();
  s.album.charts = std::move(charts);
  s.album.charts.push_back(NamedEntry(kDoneEntry, "> DONE!"));
  s.album.cursor = 0;
  s.substate = kCourseEdit;
}

void MoveCursor(int by, uint32_t now) {
  const int n = static_cast<int>(s.list.size());
  PlaySystemSound(SELECT_MOVE, 0);
  s.cursor = (s.cursor + by + n) % n;
  s.introCounter = 0;
  s.page = 0;
  s.lastMoveTime = now;
}

void NextReplayMode() {
  uint8_t &mode = ReplayModeRef();
  ++mode;
  if (mode == kReplayDemo && s.choosingSlot) mode = kReplayRecord;
  if (mode > kReplayDemo) mode = kReplayNormal;
  if (playModifiers.bytes[kNeurastheniaByte] == 1) mode = kReplayNormal;
}

void KeyRepeat(uint32_t now) {
  if (!Held(CursorUp) && !Held(CursorDown)) {
    s.repeatDelay = 450;
    return;
  }
  if (now - s.lastMoveTime > static_cast<uint32_t>(s.repeatDelay) || s.repeatDelay == 0) {
    SetActionLatch(CursorUp, 0);
    SetActionLatch(CursorDown, 0);
    s.repeatDelay = s.repeatDelay - 100 < 100 ? 0 : s.repeatDelay - 100;
  }
}

CourseSelectResult SelectEntry() {
  PlaySystemSound(SELECT_ENTER, 0);
  const CourseEntry &e = Current();
  const int mode = ReplayModeRef();
  if (mode == kReplayNormal || mode == kReplayDemo) {
    if (!IsSpecialEntry(e)) return StartCourse(false);
    if (e.fileName == kNewAlbumEntry) {
      s.albumName.clear();
      s.substate = kCourseNewName;
    } else if (e.fileName == kDirectEntry) {
      s.album = CourseEntry{};
      s.album.title = "Direct Selection";
      s.album.charts.assign(kDirectCharts, SongHeader{});
      s.album.cursor = 0;
      s.substate = kCourseDirect;
    } else if (e.fileName == kEndlessEntry) {
      // The endless selection is not built yet: the list stays.
      s.endlessRequested = true;
    }
    return CourseSelectResult::kStay;
  }
  if (IsSpecialEntry(e)) return CourseSelectResult::kStay;
  if (!s.choosingSlot) {
    s.choosingSlot = true;
    s.introCounter = 1;
    if (replaySlot < 0 || replaySlot > 9) replaySlot = 0;
    for (int k = 0; k < 10; ++k) s.slotLines[static_cast<size_t>(k)] = ReplaySlotLine(CoursePathOf(e), k);
    return CourseSelectResult::kStay;
  }
  if (mode == kReplayPlayBack && !FileExists(ReplayPath(CoursePathOf(e), replaySlot)))
    return CourseSelectResult::kStay;
  StopSound(SELECT_BGM);
  s.choosingSlot = false;
  return StartCourse(true);
}

CourseSelectResult Browse(uint32_t now) {
  if (!s.listLoaded) LoadList();
  StepIntro(now);
  StepPage(now);
  PollInput();
  if (Pressed(P1Autoplay)) NextReplayMode();
  if (Pressed(Jukebox) && !s.choosingSlot && !IsSpecialEntry(Current())) {
    BeginAlbum(Current().title, Current().charts, Current().fileName);
    return CourseSelectResult::kStay;
  }
  if (Pressed(CursorSelect)) {
    const CourseSelectResult r = SelectEntry();
    if (r != CourseSelectResult::kStay || s.substate != kCourseBrowse) return r;
  }
  if (Pressed(CursorCancel)) {
    PlaySystemSound(SELECT_ENTER, 0);
    if (s.choosingSlot) {
      s.choosingSlot = false;
      s.introCounter = 1;
    } else {
      FreeList();
      s.substate = kCourseSetUp;
      return CourseSelectResult::kTitle;
    }
  }
  if (s.choosingSlot) {
    if (Pressed(CursorUp)) replaySlot = replaySlot <= 0 ? 9 : replaySlot - 1;
    if (Pressed(CursorDown)) replaySlot = replaySlot >= 9 ? 0 : replaySlot + 1;
  } else {
    if (Pressed(CursorUp)) MoveCursor(-1, now);
    if (Pressed(CursorDown)) MoveCursor(1, now);
    RunSelectOptionKeys(Pressed, options);
    KeyRepeat(now);
  }
  ReadRanking();
  return CourseSelectResult::kStay;
}

// The actions are read before the typed character: the text entry marks
// the key it reads as reported.
void NewName() {
  PollInput();
  if (Pressed(CursorSelect) && !s.albumName.empty()) {
    PlaySystemSound(SELECT_ENTER, 0);
    if (CourseNameTaken(courseFolder, s.albumName)) {
      s.message = "ALBUM " + CourseFileName(s.albumName) + " EXISTS: TYPE ANOTHER NAME";
      return;
    }
    BeginAlbum(s.albumName, {}, "");
    return;
  }
  if (Pressed(CursorCancel)) {
    PlaySystemSound(SELECT_ENTER, 0);
    s.message.clear();
    s.substate = kCourseBrowse;
    return;
  }
  const int c = ReadTypedChar(true);
  if (c > 0) s.message.clear();
  if (c == 8) {
    if (!s.albumName.empty()) s.albumName.pop_back();
  } else if (c > ' ' && c < 0x7F && s.albumName.size() < kAlbumNameChars) {
    s.albumName.push_back(static_cast<char>(c));
  }
}

void Edit() {
  PollInput();
  auto &charts = s.album.charts;
  int32_t &cur = s.album.cursor;
  const int n = static_cast<int>(charts.size());
  cur = std::clamp(cur, 0, n - 1);
  if (Pressed(CursorDown)) {
    PlaySystemSound(SELECT_MOVE, 0);
    cur = (cur + 1) % n;
  }
  if (Pressed(CursorUp)) {
    PlaySystemSound(SELECT_MOVE, 0);
    cur = (cur - 1 + n) % n;
  }
  const bool nowOnDone = cur == n - 1;
  if (Pressed(CursorLeft) && n > 1 && !nowOnDone) {
    charts.erase(charts.begin() + cur);
    return;
  }
  const bool select = Pressed(CursorSelect);
  if (select && nowOnDone) {
    PlaySystemSound(SELECT_ENTER, 0);
    const std::vector<SongHeader> real(charts.begin(), charts.end() - 1);
    std::string why;
    // An album edited goes back to its own file (its name may differ from
    // its title); a failed write is shown by the shell.
    if (!s.album.fileName.empty()) {
      SaveCourseAs(courseFolder, s.album.fileName, s.album.title, real);
    } else if (!real.empty() && !SaveNewCourse(courseFolder, s.album.title, real, &why)) {
      // Another album took the name meanwhile, or the write failed: the
      // album stays under edit and the other is never replaced.
      s.message = "CANNOT SAVE " + CourseFileName(s.album.title) + ": " + why;
      return;
    }
    s.message.clear();
    s.album = CourseEntry{};
    FreeList();
    s.substate = kCourseBrowse;
    return;
  }
  if ((select || Pressed(CursorRight)) && n < kMaxCourseCharts) {
    ReplayModeRef() = kReplayNormal;
    PlaySystemSound(SELECT_MOVE, 0);
    charts.insert(charts.begin() + cur, SongHeader{});
    s.substate = kCourseChooseChart;
    return;
  }
  if (Pressed(CursorCancel)) {
    PlaySystemSound(SELECT_ENTER, 0);
    s.album = CourseEntry{};
    s.substate = kCourseBrowse;
  }
}

CourseSelectResult Choose() {
  auto &charts = s.album.charts;
  int32_t &cur = s.album.cursor;
  char caption[128];
  std::snprintf(caption, sizeof caption, "SELECT the Music %d for album '%s'", cur + 1, s.album.title.c_str());
  std::string chosen;
  const SongSelectResult r = SongSelectTick(caption, chosen);
  if (r == SongSelectResult::kChoosing) return CourseSelectResult::kStay;
  if (r == SongSelectResult::kBack) {
    if (s.substate == kCourseChooseChart) {
      charts.erase(charts.begin() + cur);
      s.substate = kCourseEdit;
    } else {
      s.album = CourseEntry{};
      s.substate = kCourseBrowse;
    }
    return CourseSelectResult::kStay;
  }
  SongHeader &h = charts[static_cast<size_t>(cur)];
  ScanHeader(chosen, h, nullptr);
  std::snprintf(h.filePath.data(), h.filePath.size(), "%s", chosen.c_str());
  ++cur;
  if (s.substate == kCourseChooseChart) {
    s.substate = kCourseEdit;
    return CourseSelectResult::kStay;
  }
  if (cur < kDirectCharts) return CourseSelectResult::kStay;
  // A one-off course: no file is written.
  currentCourse = s.album;
  currentCourse.fileName.clear();
  currentCourse.cursor = 0;
  currentCourse.replayAlbumId = 0;  // started in normal or demo mode only
  s.album = CourseEntry{};
  FreeList();
  s.substate = kCourseBrowse;
  return CourseSelectResult::kStartCourse;
}

}  // namespace

int CourseFileCount() {
  return static_cast<int>(std::count_if(s.list.begin(), s.list.end(),
                                        [](const CourseEntry &e) { return !IsSpecialEntry(e); }));
}

void ResetCourseSelect() { s = CourseSelectState{}; }

namespace {

CourseSelectResult SubstateTick() {
  const uint32_t now = timeGetTime();
  s.endlessRequested = false;
  switch (s.substate) {
    case kCourseSetUp:
      ReplayModeRef() = kReplayNormal;
      s.choosingSlot = false;
      if (!CreateDirectory(courseFolder)) return CourseSelectResult::kTitle;
      s.cursor = 0;
      s.introCounter = 0;
      s.repeatDelay = 450;
      s.substate = kCourseBrowse;
      return CourseSelectResult::kStay;
    case kCourseBrowse:
      return Browse(now);
    case kCourseNewName:
      NewName();
      return CourseSelectResult::kStay;
    case kCourseEdit:
      Edit();
      return CourseSelectResult::kStay;
    case kCourseChooseChart:
    case kCourseDirect:
      return Choose();
    default:
      s.substate = kCourseSetUp;
      return CourseSelectResult::kStay;
  }
}

}  // namespace

CourseSelectResult CourseSelectTick() {
  const int32_t substate = s.substate;
  const CourseSelectResult r = SubstateTick();
  // The list, the name entry and the album editor each take their own keys.
  if (s.substate != substate) DropUnseenPresses();
  return r;
}
