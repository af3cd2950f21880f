// Results and records: the results screen and the score records of charts
// and courses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "play/play.h"

// flag 0 sets the screen up; flag 1 runs one frame and returns 1 when the
// player leaves the screen.
int ResultsScreen(int flag, PlayStats &stats);
// Updates the chart's score record (play count and ranking) after a play.
void SaveChartRecord(const PlayStats &stats, Chart *chart);
// Updates a course's record after its results.
void SaveCourseRecord(int chartCount, std::string_view courseFile, const PlayStats &stats);

// ---- Record files ----------------------------------------------------------

// Path of the score record of the chart at `chartPath`: the extension
// BMS/BME/BML (any letter case) becomes KVS/KVE/KVL, any other extension
// leaves the name ending in '.'; the file lies beside the chart, or in
// scoreFolder under the same file name when options.scoreFolder is 1. Reads
// options.scoreFolder at each call.
std::string ChartRecordPath(std::string_view chartPath);

// The few keys of a record that a song list shows.
struct RecordSummary {
  int32_t playCount = 0;        // INFO/PLAYCOUNT, 0 when missing
  int32_t clearCount = 0;       // INFO/CLEARCOUNT, 0 when missing
  bool hasClearCount = false;   // the record has an INFO/CLEARCOUNT key
  bool hasScore = false;        // SCORE/1 is present and not empty
};
// Reads only those keys, in one pass over the file's lines without building
// the profile (about a microsecond for a usual record; no allocation once the
// calling thread's buffer has grown). Keys and sections follow the profile
// reader's rules (first matching section and key, letter case ignored, one
// pair of quotes dropped). Returns false, with a zero summary, when the file
// cannot be read (no record yet). Safe to call from several threads.
bool ReadRecordSummary(std::string_view recordPath, RecordSummary &summary);
// The same on a record's bytes already in memory.
RecordSummary ParseRecordSummary(std::string_view bytes);
