// The first byte picks what the rest is: 0-127 a ranking line (the next 8
// bytes its identifier), 128-255 a record file saved over by a ranked play.
// A line that parses writes back as a line that parses to the same entry; a
// save over any record leaves a record whose ranking lines all parse.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "chart/chart.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Line(const uint8_t *data, size_t size) {
  uint64_t id = 0;
  if (size >= 8) {
    std::memcpy(&id, data, 8);
    data += 8;
    size -= 8;
  }
  const std::string_view line(reinterpret_cast<const char *>(data), size);
  RankingEntry e;
  const bool valid = ParseRankingLine(line, id, e);
  Check(valid == e.valid);
  Check(valid || e.score == 0);
  const std::string shown = FormatRankingLine(1, e);
  Check(valid ? shown.size() >= 28 : shown.empty());
  if (!valid) return;
  Check(e.grade >= 0 && e.grade <= 7);
  RankingEntry again;
  const std::string written = MakeRankingLine(e, id == 0 ? 1 : id);
  Check(ParseRankingLine(written, id == 0 ? 1 : id, again));
  Check(again.score == e.score && again.notes == e.notes && again.counts == e.counts && again.tag == e.tag &&
        again.gaugeLevel == e.gaugeLevel);
  // The writer pads names to four characters.
  std::string padded = e.name;
  padded.resize(4, ' ');
  Check(again.name == padded);
  ParseRecordSummary(line);
}

std::string folder;
Chart *chart = nullptr;

void Record(const uint8_t *data, size_t size) {
  if (!chart) {
    // In memory when possible: every run replaces the record (with fsync).
    folder = std::string(DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp") + "/kvo_fuzz_records_" +
             std::to_string(getpid()) + "/";
    CreateDirectory(folder);
    WriteFileAtomic(folder + "f.bms", "#TITLE fuzz\n#BPM 120\n#00111:01\n");
    options.scoreFolder = 0;
    options.name = {'F', 'U', 'Z', 'Z', 0};
    chart = LoadChart(folder + "f.bms", false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
    Check(chart != nullptr);
  }
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const std::string record = chart->header.scorePath.data();
  Check(WriteFileAtomic(record, bytes));
  RecordSummary summary = ParseRecordSummary(bytes);
  chart->header.playCount = summary.playCount;
  PlayStats stats{};
  stats[kStatMaxRaw] = stats[kStatScoreBase] = 200000;
  stats[kStatRaw] = size > 0 ? data[0] * 700 : 1;
  stats[kStatSaveAllowed] = 1;
  stats[kStatNotes] = 4;
  stats[StatCountSlot(kYell, 0)] = 4;
  unrankedCounter = 0;
  SaveChartRecord(stats, chart);
  ProfileDocument doc;
  Check(LoadProfile(record, doc));
  std::string text;
  Check(ProfileGet(doc, "INFO", "BEMUSICID", text));
  std::string chartBytes;
  Check(ReadWholeFile(chart->header.filePath.data(), chartBytes));
  const uint64_t id = ChartContentId(chartBytes);
  Check(text == ContentIdText(id));
  Check(lastRank >= 0 && lastRank <= 10);
  if (lastRank > 0) {
    Check(ProfileGet(doc, "SCORE", std::to_string(lastRank), text));
    RankingEntry e;
    Check(ParseRankingLine(text, id, e));
    Check(e.score == stats[kStatRaw]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] < 128) {
    Line(data + 1, size - 1);
  } else {
    Record(data + 1, size - 1);
  }
  return 0;
}
