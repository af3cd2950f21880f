// Saving score records on real files: play counts, identifiers, rankings,
// invalid lines moved to ERROR, course records and the score folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "chart/chart.h"
#include "course/course.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

// Each test writes small charts into an empty directory of its own, sends them through Save (load,
// save, free) and then reads the record file back with the profile reader, so the checks see what
// is on disk. Globals such as options, unrankedCounter, scoreFolder and currentCourse steer a
// save, and lastRank reports its place, so SetUp puts the ones it needs into a known state. Within
// a test each save builds on the record the earlier ones left, so play counts and rankings depend
// on the order of the calls.
class RecordSaveTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = std::string(KVO_BINARY_DIR) + "/records-save-" + std::to_string(getpid()) + "/";
    // Tests run in one process share this path, and files left behind would make play counts start
    // above zero.
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_TRUE(CreateDirectory(dir));
    options.scoreFolder = 0;
    options.keyStyle = 1;
    options.note = 0;
    options.view = 0;
    options.gaugeLevel = 1;
    SetName("ABCD");
    unrankedCounter = 0;
    // Only the paths are set here; a test that saves into either folder creates it first. File
    // names are appended directly, hence the closing slashes.
    courseFolder = dir + "course/";
    scoreFolder = dir + "SCORE_FILES/";
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    // The globals outlive the fixture, so the ones a test may have switched are put back for
    // whatever runs next in the process.
    options.scoreFolder = 0;
    currentCourse = CourseEntry{};
  }
  static void SetName(const std::string &name) {
    // Clearing first keeps the tail of a longer name out: "EQ" after "ABCD" must not become
    // "EQCD".
    options.name.fill('\0');
    for (size_t i = 0; i < name.size() && i < 4; ++i) options.name[i] = name[i];
  }
  // The extra lines change the file's bytes and with them its content id. A second call with the
  // same name replaces the chart, earlier extra lines included.
  std::string WriteChart(const std::string &name, const std::string &extra = "") {
    const std::string path = dir + name;
    EXPECT_TRUE(WriteFileAtomic(path, "#TITLE song\n#BPM 120\n#PLAYER 1\n" + extra + "#00111:0101\n"));
    return path;
  }
  static PlayStats Stats(int32_t score, bool allowed = true) {
    PlayStats s{};
    // With the maximum and the score base equal, the ranked score comes out as the raw score, so
    // Stats(5000) is ranked as 5000.
    s[kStatMaxRaw] = 200000;
    s[kStatScoreBase] = 200000;
    s[kStatRaw] = score;
    s[kStatSaveAllowed] = allowed ? 1 : 0;
    s[kStatNotes] = 2;
    s[StatCountSlot(kYell, 0)] = 1;
    s[StatCountSlot(kMiss, 0)] = 1;
    return s;
  }
  // The chart is loaded anew for each save because the load brings in the play count that the save
  // raises. A failed ASSERT leaves only this helper, and the calling test goes on.
  static void Save(const std::string &chartPath, const PlayStats &stats) {
    Chart *chart = LoadChart(chartPath, false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
    ASSERT_NE(chart, nullptr) << chartPath;
    SaveChartRecord(stats, chart);
    FreeChart(chart);
  }
  static std::string Get(const std::string &record, const char *section, const std::string &key) {
    ProfileDocument doc;
    LoadProfile(record, doc);
    std::string v;
    // The marker keeps a missing key apart from a key with an empty value.
    return ProfileGet(doc, section, key, v) ? v : "<none>";
  }
  // Scores of SCORE/1 to SCORE/11 (-1 for a missing key, -2 for an invalid line).
  static std::vector<int32_t> Scores(const std::string &record, uint64_t id) {
    // Eleven values come back whatever the record holds, so a gap shows at its own place instead
    // of shifting the scores after it. The id must be that of the chart or course as it is now,
    // since the lines are checked against it.
    std::vector<int32_t> out;
    for (int k = 1; k <= 11; ++k) {
      std::string line = Get(record, "SCORE", std::to_string(k));
      RankingEntry e;
      out.push_back(line == "<none>" ? -1 : (ParseRankingLine(line, id, e) ? e.score : -2));
    }
    return out;
  }
  // Computed from the file as it stands, so a test that needs the old id has to ask before it
  // rewrites the chart.
  static uint64_t IdOf(const std::string &chartPath) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(chartPath, bytes));
    return ChartContentId(bytes);
  }
};

TEST_F(RecordSaveTest, RankingPlacesPlayCountAndTheEleventhEntry) {
  const std::string chart = WriteChart("song.bme");
  const std::string record = dir + "song.KVE";
  const uint64_t id = IdOf(chart);
  Save(chart, Stats(5000));
  EXPECT_EQ(lastRank, 1);
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "1");
  EXPECT_EQ(Get(record, "INFO", "BEMUSICID"), ContentIdText(id));
  RankingEntry first;
  ASSERT_TRUE(ParseRankingLine(Get(record, "SCORE", "1"), id, first));
  EXPECT_EQ(first.name, "ABCD");
  EXPECT_EQ(first.score, 5000);
  EXPECT_EQ(first.tag, "7..");
  EXPECT_EQ(first.gaugeLevel, 2);  // GAUGELEVEL 1 is NORMAL
  EXPECT_EQ(first.notes, 2);
  // The counts run from kYell to kMiss, so the two judged notes of Stats land in the first and the
  // last.
  EXPECT_EQ(first.counts[0], 1);
  EXPECT_EQ(first.counts[5], 1);

  // Lower goes below; equal goes above the entry it equals.
  Save(chart, Stats(3000));
  EXPECT_EQ(lastRank, 2);
  // Two equal scores look alike in the ranking, so the new name is what shows which of them is on
  // top.
  SetName("EQ");
  Save(chart, Stats(3000));
  EXPECT_EQ(lastRank, 2);
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{5000, 3000, 3000, -1, -1, -1, -1, -1, -1, -1, -1}));
  RankingEntry second;
  ASSERT_TRUE(ParseRankingLine(Get(record, "SCORE", "2"), id, second));
  EXPECT_EQ(second.name, "EQ  ");
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "3");

  // Unranked plays raise the play count only: the results' cancel, a
  // disqualified play, a play without notes.
  const std::string before = Get(record, "SCORE", "1");
  // A score of 9000 would take place 1 if it were ranked, so an unchanged SCORE/1 proves that none
  // of the three plays was. The count still goes from 3 to 6.
  Save(chart, Stats(9000, false));
  EXPECT_EQ(lastRank, 0);
  unrankedCounter = 5;
  Save(chart, Stats(9000));
  // Put back so that the next play is unranked for its missing notes alone.
  unrankedCounter = 0;
  PlayStats noNotes = Stats(9000);
  noNotes[kStatMaxRaw] = 0;
  Save(chart, noNotes);
  EXPECT_EQ(lastRank, 0);
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "6");
  EXPECT_EQ(Get(record, "SCORE", "1"), before);

  // Fill the ranking; the tenth pushes out to 11, and 11 is replaced by the next.
  for (int i = 0; i < 7; ++i) Save(chart, Stats(1000 - i));
  // The seven scores 1000 to 994 fill places 4 to 10.
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{5000, 3000, 3000, 1000, 999, 998, 997, 996, 995, 994, -1}));
  Save(chart, Stats(6000));
  EXPECT_EQ(lastRank, 1);
  // Everything moves down one place, and 994 goes from 10 to 11.
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{6000, 5000, 3000, 3000, 1000, 999, 998, 997, 996, 995, 994}));
  Save(chart, Stats(2000));
  EXPECT_EQ(lastRank, 5);
  // 2000 enters at 5, 995 moves from 10 to 11 and the 994 that was there is dropped.
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{6000, 5000, 3000, 3000, 2000, 1000, 999, 998, 997, 996, 995}));
  // Below the tenth: no place.
  Save(chart, Stats(10));
  EXPECT_EQ(lastRank, 0);
  // 3 ranked, 3 unranked, 7 to fill the places and 3 more make 16, the play without a place
  // included.
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "16");
  EXPECT_EQ(Get(record, "ERROR", "1"), "<none>");
}

TEST_F(RecordSaveTest, EditedChartMovesTheRankingToErrorUnderItsNumbers) {
  std::string chart = WriteChart("song.bms");
  const std::string record = dir + "song.KVS";
  const uint64_t oldId = IdOf(chart);
  Save(chart, Stats(5000));
  Save(chart, Stats(4000));
  Save(chart, Stats(3000));
  // Taken before the edit, because the lines must reach ERROR character for character.
  const std::string l1 = Get(record, "SCORE", "1"), l2 = Get(record, "SCORE", "2"), l3 = Get(record, "SCORE", "3");
  chart = WriteChart("song.bms", "#WAV01 new.wav\n");
  const uint64_t newId = IdOf(chart);
  ASSERT_NE(newId, oldId);
  Save(chart, Stats(1000));
  // The changed content starts its own count, so the three earlier plays are not carried over.
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "1");
  EXPECT_EQ(Get(record, "INFO", "BEMUSICID"), ContentIdText(newId));
  EXPECT_EQ(Get(record, "ERROR", "1"), l1);
  EXPECT_EQ(Get(record, "ERROR", "2"), l2);
  EXPECT_EQ(Get(record, "ERROR", "3"), l3);
  EXPECT_EQ(Scores(record, newId), (std::vector<int32_t>{1000, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(lastRank, 1);
  // A second edit keeps the first edit's error lines (moved above the ranking's numbers).
  const std::string n1 = Get(record, "SCORE", "1");
  // This save moves SCORE/1 to ERROR/1, which l1 already holds, so l1 goes to ERROR/11. No SCORE/2
  // moves this time, and l2 stays where it is.
  chart = WriteChart("song.bms", "#WAV02 other.wav\n");
  Save(chart, Stats(800));
  EXPECT_EQ(Get(record, "ERROR", "1"), n1);
  EXPECT_EQ(Get(record, "ERROR", "11"), l1);
  EXPECT_EQ(Get(record, "ERROR", "2"), l2);
}

TEST_F(RecordSaveTest, HandEditedAndMalformedLinesMoveToError) {
  const std::string chart = WriteChart("song.bml");
  const std::string record = dir + "song.KVL";
  const uint64_t id = IdOf(chart);
  for (int i = 0; i < 3; ++i) Save(chart, Stats(5000 - 1000 * i));
  // SCORE/2 with its score raised by hand.
  ProfileDocument doc;
  ASSERT_TRUE(LoadProfile(record, doc));
  std::string line;
  ProfileGet(doc, "SCORE", "2", line);
  std::string edited = line;
  // The four characters of the name and a colon come first, so the seven score digits start at
  // offset 5. The rest of the line stays as it was for 4000 and no longer fits the score.
  edited.replace(5, 7, "9999999");
  ProfileSet(doc, "SCORE", "2", edited);
  ASSERT_TRUE(SaveProfile(record, doc));
  Save(chart, Stats(3500));
  EXPECT_EQ(Get(record, "ERROR", "2"), edited);
  // The gap left at 2 does not put the new 3500 above the 3000 below it.
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{5000, 3500, 3000, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(lastRank, 2);

  // At most five invalid lines move per save; the rest wait for the next.
  ASSERT_TRUE(LoadProfile(record, doc));
  // Seven bad lines at 4 to 10: the first save moves 4 to 8, the second 9 and 10.
  for (int k = 4; k <= 10; ++k) ProfileSet(doc, "SCORE", std::to_string(k), "junk" + std::to_string(k));
  ASSERT_TRUE(SaveProfile(record, doc));
  // A save that may not rank still clears out invalid lines, and it adds no entry that would
  // disturb the places checked below.
  Save(chart, Stats(1, false));
  for (int k = 4; k <= 8; ++k) EXPECT_EQ(Get(record, "ERROR", std::to_string(k)), "junk" + std::to_string(k));
  EXPECT_EQ(Get(record, "SCORE", "9"), "junk9");
  EXPECT_EQ(Get(record, "ERROR", "9"), "<none>");
  Save(chart, Stats(1, false));
  EXPECT_EQ(Get(record, "ERROR", "9"), "junk9");
  EXPECT_EQ(Get(record, "ERROR", "10"), "junk10");
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{5000, 3500, 3000, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(RecordSaveTest, UnreadableChartWritesOnlyThePlayCount) {
  const std::string chart = WriteChart("gone.bms");
  Chart *loaded = LoadChart(chart, false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
  ASSERT_NE(loaded, nullptr);
  // Removed after the load, so the save has a chart in memory but no file bytes to compute the
  // content id from.
  unlink(chart.c_str());
  SaveChartRecord(Stats(5000), loaded);
  FreeChart(loaded);
  EXPECT_EQ(Get(dir + "gone.KVS", "INFO", "PLAYCOUNT"), "1");
  EXPECT_EQ(Get(dir + "gone.KVS", "INFO", "BEMUSICID"), "<none>");
  EXPECT_EQ(Get(dir + "gone.KVS", "SCORE", "1"), "<none>");
}

TEST_F(RecordSaveTest, ScoreFolderHoldsTheRecordUnderTheSameName) {
  ASSERT_TRUE(CreateDirectory(scoreFolder));
  options.scoreFolder = 1;
  const std::string chart = WriteChart("folder.bme");
  Save(chart, Stats(700));
  // The record must not also appear beside the chart.
  EXPECT_FALSE(FileExists(dir + "folder.KVE"));
  EXPECT_EQ(Get(scoreFolder + "folder.KVE", "INFO", "PLAYCOUNT"), "1");
  RecordSummary summary;
  ASSERT_TRUE(ReadRecordSummary(ChartRecordPath(chart), summary));
  EXPECT_EQ(summary.playCount, 1);
  EXPECT_TRUE(summary.hasScore);
  // The next load reads the count back through the header scan.
  Save(chart, Stats(600));
  EXPECT_EQ(Get(scoreFolder + "folder.KVE", "INFO", "PLAYCOUNT"), "2");
}

TEST_F(RecordSaveTest, StaleTemporaryFilesAreRemovedBySaves) {
  const std::string chart = WriteChart("t.bms");
  ASSERT_TRUE(WriteFileAtomic(dir + "t.KVS.tmpAbC123", "half a record"));
  // Another record's temporary file: the clean-up has to match the record's full name, not just
  // the .tmp part.
  ASSERT_TRUE(WriteFileAtomic(dir + "other.KVS.tmpAbC123", "not ours"));
  // kvo's own names: a writer whose pid a later process got (the parent
  // lives, but it started at another time), and one still at work.
  const long parent = static_cast<long>(getppid());
  // The parent serves as a live process other than this one. Its pid with the true start time
  // names a writer at work; the same pid with start time plus 1 names one that is gone.
  const uint64_t parentStart = ProcessStartTime(parent);
  ASSERT_NE(parentStart, 0u);
  const std::string reused =
      dir + "t.KVS" + kTempMarker + std::to_string(parent) + "." + std::to_string(parentStart + 1) + "-Ab12Cd";
  const std::string working =
      dir + "t.KVS" + kTempMarker + std::to_string(parent) + "." + std::to_string(parentStart) + "-Ab12Cd";
  ASSERT_TRUE(WriteFileAtomic(reused, "killed"));
  ASSERT_TRUE(WriteFileAtomic(working, "at work"));
  Save(chart, Stats(100));
  EXPECT_FALSE(FileExists(dir + "t.KVS.tmpAbC123"));
  EXPECT_TRUE(FileExists(dir + "other.KVS.tmpAbC123"));
  EXPECT_FALSE(FileExists(reused)) << "its pid now belongs to another process";
  EXPECT_TRUE(FileExists(working));
  EXPECT_EQ(Get(dir + "t.KVS", "INFO", "PLAYCOUNT"), "1");
}

TEST_F(RecordSaveTest, CourseRecord) {
  ASSERT_TRUE(CreateDirectory(courseFolder));
  const std::string a = WriteChart("a.bms"), b = WriteChart("b.bms", "#GENRE x\n");
  const std::string record = courseFolder + "mine.rcr";
  // The course file exists before its first save, and its TITLE and FILE keys must survive the
  // saves.
  ASSERT_TRUE(WriteFileAtomic(record, "[INFO]\nTITLE=mine\nFILE1=a\nFILE2=b\n"));
  currentCourse.fileName = "mine.rcr";
  currentCourse.charts.resize(2);
  ScanHeader(a, currentCourse.charts[0], nullptr);
  ScanHeader(b, currentCourse.charts[1], nullptr);
  // The course id is built from the low 32 bits of each chart's id, in playing order.
  uint32_t ids[2] = {static_cast<uint32_t>(IdOf(a)), static_cast<uint32_t>(IdOf(b))};
  const uint64_t id = CourseContentId(ids, 2);
  SaveCourseRecord(currentCourse.charts, 2, "mine.rcr", Stats(9000));
  SaveCourseRecord(currentCourse.charts, 2, "mine.rcr", Stats(9500));
  EXPECT_EQ(lastRank, 1);
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "2");
  EXPECT_EQ(Get(record, "INFO", "ALBUMID"), ContentIdText(id));
  EXPECT_EQ(Get(record, "INFO", "TITLE"), "mine");
  EXPECT_EQ(Get(record, "INFO", "FILE2"), "b");
  EXPECT_EQ(Scores(record, id), (std::vector<int32_t>{9500, 9000, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  // Another order of the same charts is another course content.
  std::swap(currentCourse.charts[0], currentCourse.charts[1]);
  // Read before the save, which moves this 9500 line to ERROR because the swapped order gives the
  // course a new id.
  const std::string l1 = Get(record, "SCORE", "1");
  SaveCourseRecord(currentCourse.charts, 2, "mine.rcr", Stats(100, false));
  EXPECT_EQ(Get(record, "INFO", "PLAYCOUNT"), "1");
  EXPECT_EQ(Get(record, "ERROR", "1"), l1);
  // Four invalid lines at most per course save.
  ProfileDocument doc;
  ASSERT_TRUE(LoadProfile(record, doc));
  // Of these six lines the save moves 1 to 4 and leaves 5 and 6.
  for (int k = 1; k <= 6; ++k) ProfileSet(doc, "SCORE", std::to_string(k), "bad");
  ASSERT_TRUE(SaveProfile(record, doc));
  SaveCourseRecord(currentCourse.charts, 2, "mine.rcr", Stats(100, false));
  EXPECT_EQ(Get(record, "SCORE", "4"), "<none>");
  EXPECT_EQ(Get(record, "SCORE", "5"), "bad");
  // An unnamed course keeps no record.
  SaveCourseRecord(currentCourse.charts, 2, "", Stats(100));
  EXPECT_EQ(lastRank, 0);
}

}  // namespace
