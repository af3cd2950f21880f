// Placeholders of the results screen and the score records: the screen is
// left at once, and nothing is recorded yet.
#include "records/records.h"

int ResultsScreen(int flag, PlayStats &) { return flag == 1 ? 1 : 0; }
void SaveChartRecord(const PlayStats &, Chart *) {}
void SaveCourseRecord(int, std::string_view, const PlayStats &) {}
