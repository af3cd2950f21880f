// Record paths.
#include <string>

#include "chart/chart.h"
#include "records/records.h"

std::string ChartRecordPath(std::string_view chartPath) { return ScorePathOf(chartPath); }
