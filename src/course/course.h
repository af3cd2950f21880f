// Courses and the endless mode: the chosen course, the course-select screen
// and the endless list. The screens arrive later; course_pending.cpp holds
// their placeholders, endless_list.cpp the list the endless states read.
#pragma once
#include <string>
#include <vector>

#include "chart/chart.h"

constexpr int kMaxCourseCharts = 511;

// The course chosen on the course-select screen.
struct CourseEntry {
  std::string fileName;            // course file inside courseFolder; empty when unnamed
  std::vector<SongHeader> charts;  // stage 1 first
};
extern CourseEntry currentCourse;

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
