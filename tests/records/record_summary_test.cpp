// The record path and the song list's quick read of a record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/app_state.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

// The tests here check the mapping from chart path to record path against a table, and the quick
// reader against the full profile parser on awkward texts. The directory is per process and is not
// emptied here; the test that uses it removes its file and the directory at the end.
std::string Scratch() {
  std::string dir = std::string(KVO_BINARY_DIR) + "/records-summary-" + std::to_string(getpid()) + "/";
  CreateDirectory(dir);
  return dir;
}

TEST(RecordPath, ExtensionsAndScoreFolder) {
  options.scoreFolder = 0;
  // The extension is matched without regard to case, an unknown one leaves a bare dot, and a dot
  // in a folder name is not taken for an extension.
  struct Case {
    const char *chart, *record;
  } cases[] = {
      {"/songs/a/x.bms", "/songs/a/x.KVS"}, {"/songs/a/x.BmE", "/songs/a/x.KVE"},
      {"/songs/a/x.bml", "/songs/a/x.KVL"}, {"/songs/a/x.pms", "/songs/a/x."},
      {"/songs/a.b/x", "/songs/a.b/x."},    {"rel.bms", "rel.KVS"},
  };
  for (const Case &c : cases) EXPECT_EQ(ChartRecordPath(c.chart), c.record) << c.chart;
  scoreFolder = "/game/SCORE_FILES/";
  options.scoreFolder = 1;
  // The chart's own folder drops out of the path; only the file name carries over.
  EXPECT_EQ(ChartRecordPath("/songs/a/x.bme"), "/game/SCORE_FILES/x.KVE");
  options.scoreFolder = 0;
}

// The quick reader must agree with the profile reader on every key it reads.
TEST(RecordSummary, AgreesWithTheProfileReader) {
  // Among them are a byte order mark, quotes, repeated sections and keys, an unclosed bracket, a
  // number too large for 32 bits and a key without a value.
  const char *texts[] = {
      "[INFO]\nPLAYCOUNT=12\nBEMUSICID=abc\n[SCORE]\n1=AAAA:0001234:7..:10\n",
      "\xEF\xBB\xBF[info]\r\n playcount = \"7\" \r\nCLEARCOUNT=3\r\n[score]\r\n1=\r\n",
      "[SCORE]\n2=x\n[INFO]\nPLAYCOUNT=99999999999\n[INFO]\nCLEARCOUNT=5\n[SCORE]\n1=late\n",
      "PLAYCOUNT=4\n[ INFO ]\nPLAYCOUNT=-3\nPLAYCOUNT=8\n[ERROR]\n1=zz\n",
      "[INFO\nPLAYCOUNT=2\n[SCORE]\n 1 = 'q' \n",
      "",
      "[INFO]\nPLAYCOUNT",
  };
  std::string dir = Scratch();
  std::string path = dir + "r.KVS";
  for (const char *text : texts) {
    ASSERT_TRUE(WriteFileAtomic(path, text));
    RecordSummary s;
    ASSERT_TRUE(ReadRecordSummary(path, s));
    ProfileDocument doc = ParseProfile(text);
    std::string v;
    int32_t playCount = ProfileGet(doc, "INFO", "PLAYCOUNT", v) ? ProfileTextToInt(v.substr(0, 31)) : 0;
    bool hasClear = ProfileGet(doc, "INFO", "CLEARCOUNT", v);
    int32_t clear = hasClear ? ProfileTextToInt(v.substr(0, 31)) : 0;
    // An empty value counts as no score, as with "1=" in the second text, while CLEARCOUNT only
    // has to be present.
    bool hasScore = ProfileGet(doc, "SCORE", "1", v) && !v.empty();
    EXPECT_EQ(s.playCount, playCount) << text;
    EXPECT_EQ(s.hasClearCount, hasClear) << text;
    EXPECT_EQ(s.clearCount, clear) << text;
    EXPECT_EQ(s.hasScore, hasScore) << text;
  }
  RecordSummary s;
  // Set beforehand to show that a failed read clears the summary instead of leaving old values.
  s.playCount = 5;
  EXPECT_FALSE(ReadRecordSummary(dir + "missing.KVS", s));
  EXPECT_EQ(s.playCount, 0);
  EXPECT_FALSE(s.hasScore);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
