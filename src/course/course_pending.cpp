// Placeholder of the course-select screen: an empty frame until it exists.
#include "course/course.h"

CourseEntry currentCourse;

void CourseSelectFrame() {}
