// Results and records: the results screen and the score records. Until the
// results screens exist, records_pending.cpp holds placeholders.
#pragma once
#include <string_view>

#include "play/play.h"

// flag 0 sets the screen up; flag 1 runs one frame and returns 1 when the
// player leaves the screen.
int ResultsScreen(int flag, PlayStats &stats);
// Updates the chart's score record (play count and ranking) after a play.
void SaveChartRecord(const PlayStats &stats, Chart *chart);
// Updates a course's record after its results.
void SaveCourseRecord(int chartCount, std::string_view courseFile, const PlayStats &stats);
