// Courses and the endless mode: the chosen course, the course-select screen
// and the endless list. The screens arrive later; course_pending.cpp holds
// their placeholders, endless_list.cpp the list the endless states read.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"

constexpr int kMaxCourseCharts = 511;

// A course of the course list (the screens call it an album), or one of its
// special entries, or the course chosen on the course-select screen.
struct CourseEntry {
  std::string fileName;            // course file inside courseFolder ("TEST.RCR"); a special
                                   // entry's marker ("*MNEW", "*DSEL", "*ENDL"); empty when unnamed
  std::string title;               // TITLE, or the file name without its extension
  int32_t level = 0;
  int32_t cursor = 0;              // position while the course is edited or filled
  std::vector<SongHeader> charts;  // stage 1 first; the count is charts.size()
  uint64_t replayAlbumId = 0;      // computed when a recorded or replayed course starts
};
extern CourseEntry currentCourse;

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
// Reads one course file; false when it has no chart or a chart's file cannot
// be read. `progress` (may be empty) is called with k and count as each chart
// is scanned.
bool ReadCourseFile(const std::string &folder, const std::string &fileName, CourseEntry &entry,
                    const std::function<void(const CourseEntry &, int, int)> &progress = {});
// Every course file of `folder` in the file system's order; courses that
// cannot be read are left out.
std::vector<CourseEntry> LoadCourseFiles(const std::string &folder,
                                         const std::function<void(const CourseEntry &, int, int)> &progress = {});
// Saves the course of `charts` under `title`: TITLE, FILE1..FILEn, the key
// FILE(n + 1) removed, ALBUMID; all in one atomic replacement that keeps the
// record keys. Zero charts delete the file. Returns 1 on success.
bool SaveCourse(const std::string &folder, std::string_view title, const std::vector<SongHeader> &charts);
// The ALBUMID text of a course: the records' course identifier of its charts'
// content identifiers in order, in kvo's base 36.
std::string AlbumIdText(const std::vector<SongHeader> &charts);

// One frame of the course-select screen; sets state 1, 7 or 12 itself.
void CourseSelectFrame();

// The endless list: single-player charts of one jukebox, shuffled. The
// position is the next entry to play, or kEndlessEndMark once a pass is over.
constexpr int kEndlessEndMark = -1;
extern std::vector<SongHeader> endlessList;
extern int endlessPosition;
extern int endlessPass;  // starts at 1
// 2n random swaps of the game generator's draws.
void ShuffleEndlessList();
