// Saving score records: the play count, the content identifier, invalid lines
// moved to ERROR, and the new ranking line. A save changes the record in
// memory and replaces the file once.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/profile_table.h"
#include "platform/program.h"
#include "platform/text_codec.h"
#include "records/records.h"
#include "settings/option_block.h"

int lastRank = 0;

namespace {

constexpr int kPlaces = 10;
// Lines ERROR keeps (see TrimErrorLines).
constexpr size_t kMaxErrorLines = 1000;

struct SaveRules {
  std::string_view idKey;  // BEMUSICID or ALBUMID
  size_t idReadLimit;      // characters of the stored identifier compared
  int maxInvalidMoves;     // per save
};

std::string Key(int n) { return std::to_string(n); }

// The record being saved, read once into a table; `nextFree` is where the
// search for a free ERROR number above the ranking's goes on.
struct Record {
  ProfileTable table;
  int nextFree = kPlaces + 1;
  std::unordered_set<std::string> written;  // ERROR keys written by this save
};

// Puts `line` under ERROR/n; a different line already there moves to the first
// free number above the ranking's, so no removed line is lost to a move.
void MoveToError(Record &record, int n, const std::string &line) {
  std::string old;
  if (record.table.Get("ERROR", Key(n), old) && !old.empty() && old != line) {
    while (record.table.Has("ERROR", Key(record.nextFree))) ++record.nextFree;
    record.table.Set("ERROR", Key(record.nextFree), old);
    record.written.insert(Key(record.nextFree));
  }
  record.table.Set("ERROR", Key(n), line);
  record.written.insert(Key(n));
  record.table.Delete("SCORE", Key(n));
}

// The number of a key that is a plain decimal number above 0, else 0.
long KeyNumber(std::string_view key) {
  if (key.empty() || key.size() > 9) return 0;
  long n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// ERROR keeps at most kMaxErrorLines lines, so a record cannot grow without
// end: past that, of the lines numbered above the ranking's that this save
// did not write, those with the lowest numbers (moved there first) go.
void TrimErrorLines(Record &record) {
  ProfileTable &table = record.table;
  const std::vector<std::string> keys = table.Keys("ERROR");
  if (keys.size() <= kMaxErrorLines) return;
  std::vector<std::pair<long, const std::string *>> old;
  for (const std::string &k : keys)
    if (KeyNumber(k) > kPlaces && !record.written.count(k)) old.emplace_back(KeyNumber(k), &k);
  std::sort(old.begin(), old.end());
  size_t excess = keys.size() - kMaxErrorLines;
  for (size_t i = 0; i < old.size() && i < excess; ++i) table.Delete("ERROR", *old[i].second);
}

// Reads the record at `path`: true with an empty table when there is none
// yet; false when one is there but cannot be read (too large, not a file),
// and then it must be left as it is.
bool ReadRecord(const std::string &path, Record &record) {
  std::string bytes, why;
  if (!ReadWholeFile(path, bytes, kMaxProfileBytes, &why)) {
    if (why == "not found") return true;
    const std::string shown = PrintableText(path);
    if (why == "too large")
      std::fprintf(stderr, "kvo: the score record %s is larger than %zu KB; it is left as it is\n",
                   shown.c_str(), kMaxProfileBytes >> 10);
    else
      std::fprintf(stderr, "kvo: cannot read the score record %s (%s); it is left as it is\n", shown.c_str(),
                   why.c_str());
    return false;
  }
  record.table = ProfileTable(bytes);
  return true;
}

int32_t Next(int32_t count) { return count < 0 ? 1 : (count == INT32_MAX ? count : count + 1); }

// The record update shared by charts and courses. `hasId` is false when the
// content could not be read: only the play count changes then. The count
// written is `playCount`, or without one the record's own count plus one.
bool UpdateRecord(const std::string &path, std::optional<int32_t> playCount, bool hasId, uint64_t id,
                  const SaveRules &rules, const PlayStats &stats, int32_t score) {
  lastRank = 0;
  Record record;
  if (!ReadRecord(path, record)) return false;
  ProfileTable &doc = record.table;
  if (!playCount) {
    std::string text;
    playCount = Next(doc.Get("INFO", "PLAYCOUNT", text) ? ProfileTextToInt(text.substr(0, 31)) : 0);
  }
  doc.Set("INFO", "PLAYCOUNT", std::to_string(*playCount));
  if (hasId) {
    std::string stored;
    doc.Get("INFO", rules.idKey, stored);
    if (stored.size() > rules.idReadLimit) stored.resize(rules.idReadLimit);
    const std::string text = ContentIdText(id);
    doc.Set("INFO", rules.idKey, text);
    if (stored != text) {
      doc.Set("INFO", "PLAYCOUNT", "1");
      for (int k = 1; k <= kPlaces; ++k) {
        std::string line;
        if (doc.Get("SCORE", Key(k), line)) MoveToError(record, k, line);
      }
    }
    // Every place of the ranking is read (a line moved away leaves a gap),
    // then the lines past it up to the first missing one.
    RankingEntry table[kPlaces + 1];
    int moved = 0;
    for (int k = 1;; ++k) {
      std::string line;
      if (!doc.Get("SCORE", Key(k), line)) {
        if (k > kPlaces) break;
        continue;
      }
      if (line.empty()) continue;
      RankingEntry entry;
      if (ParseRankingLine(line, id, entry)) {
        if (k <= kPlaces) table[k] = std::move(entry);
      } else if (moved < rules.maxInvalidMoves) {
        ++moved;
        MoveToError(record, k, line);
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
        doc.Set("SCORE", Key(place), MakeRankingLine(fresh, id));
        for (int k = place; k <= kPlaces && table[k].valid; ++k) doc.Set("SCORE", Key(k + 1), table[k].line);
      }
    }
    TrimErrorLines(record);
  }
  // What a save cut short left (such files are never read).
  RemoveStaleTempFiles(path);
  return WriteFileAtomic(path, doc.Serialize());
}

int32_t ScoreOf(const PlayStats &stats) {
  if (stats[kStatMaxRaw] == 0) return 0;
  int64_t score = static_cast<int64_t>(stats[kStatRaw]) * stats[kStatScoreBase] / stats[kStatMaxRaw];
  return score < 0 ? 0 : (score > 9999999 ? 9999999 : static_cast<int32_t>(score));
}

}  // namespace

std::string CourseRecordPath(std::string_view courseFile) { return courseFolder + std::string(courseFile); }

void SaveChartRecord(const PlayStats &stats, Chart *chart) {
  lastRank = 0;
  if (!chart) return;
  const std::string path = chart->header.scorePath.data();
  if (path.empty()) {
    // The header scan leaves it empty when the path was too long to keep.
    if (chart->header.filePath[0] != '\0') ReportWriteFailure(chart->header.filePath.data(), "path too long for its record");
    return;
  }
  std::string bytes;
  const bool readable = ReadWholeFile(chart->header.filePath.data(), bytes, kMaxChartBytes);
  const uint32_t id = readable ? ChartContentId(bytes) : 0;
  // The count comes with the chart's header, read when the list was made.
  UpdateRecord(path, Next(chart->header.playCount), readable, id, {"BEMUSICID", 10, 5}, stats,
               ScoreOf(stats));
}

void SaveCourseRecord(const std::vector<SongHeader> &charts, int chartCount, std::string_view courseFile,
                      const PlayStats &stats) {
  lastRank = 0;
  if (courseFile.empty()) return;
  const std::string path = CourseRecordPath(courseFile);
  size_t count = chartCount < 0 ? 0 : static_cast<size_t>(chartCount);
  if (count > charts.size()) count = charts.size();
  std::vector<uint32_t> ids(count);
  for (size_t i = 0; i < count; ++i) {
    std::string bytes;
    ids[i] = ReadWholeFile(charts[i].filePath.data(), bytes, kMaxChartBytes) ? ChartContentId(bytes) : 0;
  }
  UpdateRecord(path, std::nullopt, true, CourseContentId(ids.data(), ids.size()), {"ALBUMID", 16, 4}, stats,
               ScoreOf(stats));
}
