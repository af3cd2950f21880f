// Courses and the endless mode: the chosen course, the course-select screen
// with its album editor (course_select*.cpp) and the endless list the
// endless states read (endless_list.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "play/play_course.h"

// CourseEntry, currentCourse: play/play_course.h.

// --- Course files (course_files.cpp) -----------------------------------------
// A course file: profile text in courseFolder, [DI-RUZAD] TITLE and FILE1,
// FILE2, ... (the list ends at the first missing or empty one), [INFO] ALBUMID;
// the course record keeps its PLAYCOUNT, SCORE and ERROR keys in it too.
constexpr size_t kCourseTitleChars = 48;
constexpr size_t kCoursePathChars = 254;

// The course level: H = 1 + the sum of (PLAYLEVEL - 1), 0 once a chart has
// PLAYLEVEL 0; H / count, plus count / 5 when that is not 0.
int32_t CourseLevel(const std::vector<SongHeader> &charts);
// The file name (with ".RCR") that a typed title is saved under: characters
// that would make it a path or hide it ('/', '\', control characters, a
// leading '.') are replaced by '_', so it always names a file inside the
// course folder. The TITLE key keeps the title as typed.
std::string CourseFileName(std::string_view title);
// Reads one course file; false when it has no chart, a chart's file cannot
// be read or lies outside the library (InsideLibrary: a course file may
// come from anyone). `progress` (may be empty) is called with k and count as each chart
// is scanned.
bool ReadCourseFile(const std::string &folder, const std::string &fileName, CourseEntry &entry,
                    const std::function<void(const CourseEntry &, int, int)> &progress = {});
// Every course file of `folder` in the file system's order; courses that
// cannot be read are left out.
std::vector<CourseEntry> LoadCourseFiles(const std::string &folder,
                                         const std::function<void(const CourseEntry &, int, int)> &progress = {});
// Saves the course of `charts` under `title`, in the file CourseFileName
// makes of it (SaveCourseAs: in `fileName`, a name found in the folder):
// TITLE, FILE1..FILEn, the key
// FILE(n + 1) removed, ALBUMID; all in one atomic replacement that keeps the
// record keys. Zero charts delete the file. Returns 1 on success.
bool SaveCourse(const std::string &folder, std::string_view title, const std::vector<SongHeader> &charts);
bool SaveCourseAs(const std::string &folder, const std::string &fileName, std::string_view title,
                  const std::vector<SongHeader> &charts);
// A new album never replaces another: true when CourseFileName(title) is
// already a name in `folder` (two titles may make the same name: "a/b" and
// "a_b"). SaveNewCourse writes the new album's file only when that name is
// free (false with "the name is taken" otherwise, or with the write's
// failure in `why`); an album of no charts is not saved.
bool CourseNameTaken(const std::string &folder, std::string_view title);
bool SaveNewCourse(const std::string &folder, std::string_view title, const std::vector<SongHeader> &charts,
                   std::string *why = nullptr);
// The ALBUMID text of a course: the records' course identifier of its charts'
// content identifiers in order, in kvo's base 36.
std::string AlbumIdText(const std::vector<SongHeader> &charts);

// --- The course-select screen (course_select.cpp, course_select_draw.cpp) -----

// What a frame of the screen asks the shell for.
enum class CourseSelectResult : int8_t {
  kStay,         // still on the screen
  kTitle,        // back to the title
  kStartCourse,  // currentCourse is set: start it
};

// Special entries of the course list.
inline constexpr const char *kNewAlbumEntry = "*MNEW";
inline constexpr const char *kDirectEntry = "*DSEL";
inline constexpr const char *kEndlessEntry = "*ENDL";
// The last element of an album under edit.
inline constexpr const char *kDoneEntry = "*DONE";
constexpr size_t kAlbumNameChars = 8;

enum CourseSubstate : int32_t {
  kCourseSetUp = 0,
  kCourseBrowse = 1,
  kCourseNewName = 2,
  kCourseChooseChart = 3,
  kCourseEdit = 5,
  kCourseDirect = 13,
};

// What the screen keeps between frames.
struct CourseSelectState {
  int32_t substate = kCourseSetUp;
  bool listLoaded = false;
  std::vector<CourseEntry> list;  // course files, then the three special entries
  int32_t cursor = 0;             // index into list
  CourseEntry album;              // album under edit (charts end with "*DONE" in edit mode)
  std::string albumName;          // typed name, without the cursor space
  std::string message;            // why a name or a save was refused, until the next key
  bool choosingSlot = false;
  std::array<std::string, 10> slotLines;  // built when slot choosing starts
  std::array<std::string, 10> ranking;    // ranking lines of the course under the cursor
  bool rankingRead = false;
  int32_t introCounter = 0;       // 0-20
  uint32_t introTime = 0;         // ms of its last step
  uint32_t pageTime = 0;          // ms of the last page step
  int32_t page = 0;
  uint32_t lastMoveTime = 0;
  int32_t repeatDelay = 450;      // ms before a held cursor key fires again
  bool endlessRequested = false;  // "*ENDL" chosen: its selection is not built yet
  // While the course files are read: the course and chart being scanned
  // (count 0 before the first chart) and the ms of the last progress drawing.
  std::string loadingTitle;
  int32_t loadingChart = 0, loadingCount = 0;
  uint32_t loadingDrawTime = 0;
};
extern CourseSelectState courseSelect;

// One frame's input, clock and state changes; returns what the shell does next.
CourseSelectResult CourseSelectTick();
// Paints the frame from courseSelect; changes nothing.
void CourseSelectDraw();
// The progress text while the course files' charts are scanned, from the
// loading fields of courseSelect; changes nothing.
void DrawCourseLoadProgress();
// The course list's progress is redrawn at most this often (ms).
constexpr uint32_t kCourseProgressMs = 50;
// Back to the state before the first visit (tests, leaving for the title).
void ResetCourseSelect();
// Whether a list entry is a special one.
inline bool IsSpecialEntry(const CourseEntry &e) { return !e.fileName.empty() && e.fileName[0] == '*'; }
// Number of course files in the list (the special entries left out).
int CourseFileCount();

// The endless list: single-player charts of one jukebox, shuffled. The
// position is the next entry to play, or kEndlessEndMark once a pass is over.
// kEndlessEndMark, endlessList, endlessPosition, endlessPass: play/play_course.h.
// 2n random swaps of the game generator's draws.
void ShuffleEndlessList();
