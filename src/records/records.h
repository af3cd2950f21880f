// Results and records: the results screen and the score records of charts
// and courses.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/record_summary.h"
#include "play/play.h"

// The results screen. ResultsStart sets it up for `stats` (the score to
// count up to, the NAME setting, the error histogram); ResultsTick takes one
// frame's input and clock (it grades the play, and a cancel makes the result
// unsaved); ResultsDraw paints the frame and changes nothing.
enum class ResultsResult : int8_t {
  kShowing,  // the player is still on the screen
  kLeave,    // the player left: the record may be saved
};
void ResultsStart(const PlayStats &stats);
ResultsResult ResultsTick(PlayStats &stats);
void ResultsDraw(const PlayStats &stats);
// Updates the chart's score record (play count and ranking) after a play.
void SaveChartRecord(const PlayStats &stats, Chart *chart);
// Updates a course's record after its results.
// `charts` are the course's charts in order, of which the first chartCount
// were played.
void SaveCourseRecord(const std::vector<SongHeader> &charts, int chartCount, std::string_view courseFile,
                      const PlayStats &stats);

// ---- Record files ----------------------------------------------------------

// Path of the score record of the chart at `chartPath`: the extension
// BMS/BME/BML (any letter case) becomes KVS/KVE/KVL, any other extension
// leaves the name ending in '.'; the file lies beside the chart, or in
// scoreFolder under the same file name when options.scoreFolder is 1. Reads
// options.scoreFolder at each call.
std::string ChartRecordPath(std::string_view chartPath);

// RecordSummary, ReadRecordSummary: chart/record_summary.h (the header scan reads them).

// ---- Ranking lines and identifiers ---------------------------------------

// A parsed ranking line. `valid` is false (and `score` 0) when the line is
// malformed, a tag letter is unknown, or the check code does not match.
struct RankingEntry {
  bool valid = false;
  std::string name;  // as in the line, at most 4 characters
  int32_t score = 0;
  int32_t keyStyle = 0;  // 0 five keys, 1 seven keys
  int32_t note = 0;      // NOTE setting 0-4
  int32_t view = 0;      // VIEW setting 0-5
  std::string tag;       // the three tag letters
  int32_t notes = 0;
  std::array<int32_t, 6> counts{};  // YELL, YeLL, SO.., FAIL, FaiL, MISS
  int32_t grade = 0;                // 0-7, a letter of kGradeLetters
  std::string check;                // check-code text
  int32_t gaugeLevel = 0;           // 0 none, 1 EASY, 2 NORMAL, 3 HARD, 4 CRUEL, 5 VERYEASY
  std::string line;                 // the line as read
};
inline constexpr std::string_view kGradeLetters = "S+ABCDEF";

// Grade 0-7 from the note count, the YELL and YeLL counts and whether any
// SO.., FAIL or MISS was counted.
int GradeOf(int32_t notes, int32_t yell, int32_t yell2, bool anyBad);
// Fills `entry` from a ranking line. The check code is compared with the one
// made for `identifier`; identifier 0 parses without that comparison (the
// select screen's reading of a record it does not verify). Returns entry.valid.
bool ParseRankingLine(std::string_view line, uint64_t identifier, RankingEntry &entry);
// The ranking line of `entry` (name, score, key style, NOTE, VIEW, notes,
// counts, gauge level; the tag and check code are made here).
std::string MakeRankingLine(const RankingEntry &entry, uint64_t identifier);
// "%2d %4s %.7d %c %.5d %s " for the song list and course select: rank,
// name, score, grade letter, 2 x YELL + YeLL, tag, and in place of the last
// space the gauge level's E, N, H, C, V or '.'. Empty for an invalid entry.
std::string FormatRankingLine(int rank, const RankingEntry &entry);
// Removes ':' and control characters, which would break a ranking line, and
// keeps at most 4 characters.
std::string CleanPlayerName(std::string_view name);

// Content identifier of a chart's bytes: every line that begins with '#'
// (after blanks; line endings ignored) feeds it; a file with no such line
// (a bmson chart) feeds every line that is not blank. Never 0.
uint32_t ChartContentId(std::string_view chartBytes);
// Of a course: its charts' identifiers in order (0 for a chart that cannot be
// read). Never 0. Also the ALBUMID that course files store.
uint64_t CourseContentId(const uint32_t *chartIds, size_t count);
// Base-36 text with kvo's digit alphabet, most significant digit first; 0
// gives an empty text.
std::string ContentIdText(uint64_t value);

// Ranking place (1-10) that the last save took, 0 when none.
extern int lastRank;
// The course record beside the course files: courseFolder + name.
std::string CourseRecordPath(std::string_view courseFile);
