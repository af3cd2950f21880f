// Definitions of the course and endless values the play reads.
#include "play/play_course.h"

CourseEntry currentCourse;
std::array<Chart *, kCourseChartSlots> courseCharts{};
std::vector<SongHeader> endlessList;
int endlessPosition = 0;
int endlessPass = 1;
