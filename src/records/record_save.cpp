// Saving score records: the play count, the content identifier, invalid lines
// moved to ERROR, and the new ranking line. A save changes the record in
// memory and replaces the file once.
#include <string>
#include <vector>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "records/records.h"
#include "settings/option_block.h"

int lastRank = 0;

namespace {

constexpr int kPlaces = 10;

struct SaveRules {
  std::string_view idKey;  // BEMUSICID or ALBUMID
  size_t idReadLimit;      // characters of the stored identifier compared
  int maxInvalidMoves;     // per save
};

std::string Key(int n) { return std::to_string(n); }

// Puts `line` under ERROR/n; a different line already there moves to the first
// free number above the ranking's, so no removed line is ever lost.
void MoveToError(ProfileDocument &doc, int n, const std::string &line) {
  std::string old;
  if (ProfileGet(doc, "ERROR", Key(n), old) && !old.empty() && old != line) {
    std::string probe;
    int free = kPlaces + 1;
    while (ProfileGet(doc, "ERROR", Key(free), probe)) ++free;
    ProfileSet(doc, "ERROR", Key(free), old);
  }
  ProfileSet(doc, "ERROR", Key(n), line);
  ProfileDelete(doc, "SCORE", Key(n));
}

// The record update shared by charts and courses. `hasId` is false when the
// content could not be read: only the play count changes then.
void UpdateRecord(const std::string &path, int32_t playCount, bool hasId, uint64_t id, const SaveRules &rules,
                  const PlayStats &stats, int32_t score) {
  lastRank = 0;
  ProfileDocument doc;
  LoadProfile(path, doc);
  ProfileSet(doc, "INFO", "PLAYCOUNT", std::to_string(playCount));
  if (hasId) {
    std::string stored;
    ProfileGet(doc, "INFO", rules.idKey, stored);
    if (stored.size() > rules.idReadLimit) stored.resize(rules.idReadLimit);
    const std::string text = ContentIdText(id);
    ProfileSet(doc, "INFO", rules.idKey, text);
    if (stored != text) {
      ProfileSet(doc, "INFO", "PLAYCOUNT", "1");
      for (int k = 1; k <= kPlaces; ++k) {
        std::string line;
        if (ProfileGet(doc, "SCORE", Key(k), line)) MoveToError(doc, k, line);
      }
    }
    // Every place of the ranking is read (a line moved away leaves a gap),
    // then the lines past it up to the first missing one.
    RankingEntry table[kPlaces + 1];
    int moved = 0;
    for (int k = 1;; ++k) {
      std::string line;
      if (!ProfileGet(doc, "SCORE", Key(k), line)) {
        if (k > kPlaces) break;
        continue;
      }
      if (line.empty()) continue;
      RankingEntry entry;
      if (ParseRankingLine(line, id, entry)) {
        if (k <= kPlaces) table[k] = std::move(entry);
      } else if (moved < rules.maxInvalidMoves) {
        ++moved;
        MoveToError(doc, k, line);
      }
    }
    const bool ranked = stats[kStatSaveAllowed] != 0 && unrankedCounter == 0 && stats[kStatMaxRaw] != 0;
    if (ranked) {
      // The first place whose entry is not higher; an empty place only when
      // no higher entry follows it, so the ranking stays in order.
      int place = 0;
      for (int k = 1; k <= kPlaces && place == 0; ++k) {
        if (table[k].valid) {
          if (table[k].score <= score) place = k;
          continue;
        }
        bool higherBelow = false;
        for (int q = k + 1; q <= kPlaces; ++q)
          if (table[q].valid && table[q].score > score) higherBelow = true;
        if (!higherBelow) place = k;
      }
      if (place != 0) {
        lastRank = place;
        RankingEntry fresh;
        fresh.name = options.name.data();
        fresh.score = score;
        fresh.keyStyle = options.keyStyle == 1 ? 1 : 0;
        fresh.note = options.note;
        fresh.view = options.view;
        fresh.notes = stats[kStatNotes];
        for (int j = 0; j < 6; ++j) fresh.counts[static_cast<size_t>(j)] = stats[StatCountSlot(j + 1, 0)];
        fresh.gaugeLevel = options.gaugeLevel >= 0 && options.gaugeLevel <= 4 ? options.gaugeLevel + 1 : 0;
        ProfileSet(doc, "SCORE", Key(place), MakeRankingLine(fresh, id));
        for (int k = place; k <= kPlaces && table[k].valid; ++k) ProfileSet(doc, "SCORE", Key(k + 1), table[k].line);
      }
    }
  }
  // What a save cut short left (such files are never read).
  RemoveStaleTempFiles(path);
  SaveProfile(path, doc);
}

int32_t ScoreOf(const PlayStats &stats) {
  if (stats[kStatMaxRaw] == 0) return 0;
  int64_t score = static_cast<int64_t>(stats[kStatRaw]) * stats[kStatScoreBase] / stats[kStatMaxRaw];
  return score < 0 ? 0 : (score > 9999999 ? 9999999 : static_cast<int32_t>(score));
}

int32_t Next(int32_t count) { return count < 0 ? 1 : (count == INT32_MAX ? count : count + 1); }

}  // namespace

std::string CourseRecordPath(std::string_view courseFile) { return courseFolder + std::string(courseFile); }

void SaveChartRecord(const PlayStats &stats, Chart *chart) {
  lastRank = 0;
  if (!chart) return;
  const std::string path = chart->header.scorePath.data();
  if (path.empty()) return;
  std::string bytes;
  const bool readable = ReadWholeFile(chart->header.filePath.data(), bytes);
  const uint32_t id = readable ? ChartContentId(bytes) : 0;
  UpdateRecord(path, Next(chart->header.playCount), readable, id, {"BEMUSICID", 10, 5}, stats, ScoreOf(stats));
}

void SaveCourseRecord(const std::vector<SongHeader> &charts, int chartCount, std::string_view courseFile,
                      const PlayStats &stats) {
  lastRank = 0;
  if (courseFile.empty()) return;
  const std::string path = CourseRecordPath(courseFile);
  std::string text;
  ProfileDocument doc;
  LoadProfile(path, doc);
  int32_t playCount = 0;
  if (ProfileGet(doc, "INFO", "PLAYCOUNT", text)) playCount = ProfileTextToInt(text.substr(0, 31));
  size_t count = chartCount < 0 ? 0 : static_cast<size_t>(chartCount);
  if (count > charts.size()) count = charts.size();
  std::vector<uint32_t> ids(count);
  for (size_t i = 0; i < count; ++i) {
    std::string bytes;
    ids[i] = ReadWholeFile(charts[i].filePath.data(), bytes) ? ChartContentId(bytes) : 0;
  }
  UpdateRecord(path, Next(playCount), true, CourseContentId(ids.data(), ids.size()), {"ALBUMID", 16, 4}, stats,
               ScoreOf(stats));
}
