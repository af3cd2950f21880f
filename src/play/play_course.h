// What the play and the replays read of a running course or endless run;
// the shell and the course screens fill it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart.h"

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

constexpr int kMaxCourseCharts = 511;
constexpr int kCourseChartSlots = 512;
extern std::array<Chart *, kCourseChartSlots> courseCharts;  // stage 1 at index 0

// The endless list: single-player charts of one jukebox, shuffled. The
// position is the next entry to play, or kEndlessEndMark once a pass is over.
constexpr int kEndlessEndMark = -1;
extern std::vector<SongHeader> endlessList;
extern int endlessPosition;
extern int endlessPass;  // starts at 1
