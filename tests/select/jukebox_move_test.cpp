// Moving a chart folder into another jukebox on real folders: a move is one
// rename (the records inside go with it), an existing destination, the
// jukebox it is already in, another file system and a folder that cannot be
// written are refused with their messages, and no file is ever lost: both
// trees are listed before and after. Then the screen's move through a choice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "library/jukebox_select.h"
#include "input/input.h"
#include "library/library.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "screen_fixtures.h"
#include "select_fixtures.h"
#include "settings/option_block.h"

namespace fs = std::filesystem;

namespace {

// Every file below `root`, relative to it, with its size.
std::set<std::string> Tree(const std::string &root) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out.insert(fs::relative(it->path(), root).string() + ":" + std::to_string(it->file_size()));
  }
  return out;
}

class JukeboxMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScreenScratch("jukebox_move");
    fs::remove_all(dir);
    j1 = dir + "j1/";
    j2 = dir + "j2/";
    WriteText(j1 + "song/chart.bme", "#PLAYER 1\n#TITLE Moved\n#00111:01\n");
    options.scoreFolder = 0;
    WriteRecord(j1 + "song/chart.bme");  // its record beside it
    WriteText(j1 + "song/sub/a.wav", "RIFF");
    WriteText(j2 + "other/o.bme", "#PLAYER 1\n");
  }
  // A score record of `chart` (where ChartRecordPath puts it) with a
  // play count and a ranking line checked against the chart's content.
  static void WriteRecord(const std::string &chart) {
    const std::string record = ChartRecordPath(chart);
    ASSERT_TRUE(WriteProfileInt("INFO", "PLAYCOUNT", 3, record));
    ASSERT_TRUE(WriteProfileText("SCORE", "1", MakeRankingLine(Entry(), ContentOf(chart)), record));
  }
  static RankingEntry Entry() {
    RankingEntry e;
    e.name = "ME";
    e.score = 123456;
    e.notes = 1;
    e.counts = {1, 0, 0, 0, 0, 0};
    return e;
  }
  static uint32_t ContentOf(const std::string &chart) {
    std::string bytes;
    return ReadWholeFile(chart, bytes) ? ChartContentId(bytes) : 0;
  }
  // The record that the chart at `chart` finds now: its play count, and
  // whether its ranking line still matches the chart.
  static std::pair<int, bool> RecordOf(const std::string &chart) {
    const std::string record = ChartRecordPath(chart);
    RankingEntry e;
    const bool valid = ParseRankingLine(ReadProfileText("SCORE", "1", record, 512), ContentOf(chart), e);
    return {ReadProfileInt("INFO", "PLAYCOUNT", record), valid && e.score == 123456};
  }
  std::set<std::string> All() {
    std::set<std::string> all;
    for (const std::string &s : Tree(j1)) all.insert(s);
    for (const std::string &s : Tree(j2)) all.insert(s);
    return all;
  }
  std::string dir, j1, j2;
};

TEST_F(JukeboxMoveTest, AMoveIsOneRenameWithTheRecordsInside) {
  EXPECT_EQ(RecordOf(j1 + "song/chart.bme"), std::make_pair(3, true));
  const auto before = All();
  const auto song = Tree(j1 + "song");
  const std::string record = ChartRecordPath(j1 + "song/chart.bme");
  ASSERT_TRUE(fs::exists(record));
  EXPECT_TRUE(song.count(fs::path(record).filename().string() + ":" + std::to_string(fs::file_size(record))));
  EXPECT_EQ(MoveChartFolder(j1 + "song/chart.bme", j2), "");
  EXPECT_FALSE(fs::exists(j1 + "song"));
  EXPECT_EQ(Tree(j2 + "song"), song);
  EXPECT_EQ(All(), before);
  // The moved chart finds its record, and the record still matches it.
  EXPECT_EQ(RecordOf(j2 + "song/chart.bme"), std::make_pair(3, true));
}

// With SCOREFOLDER=1 the records are in the score folder under the chart's
// file name: the move leaves them there and the moved chart still finds and
// matches them.
TEST_F(JukeboxMoveTest, RecordsOfTheScoreFolderStayAndStillMatch) {
  const std::string savedScoreFolder = scoreFolder;
  scoreFolder = dir + "SCORE_FILES/";
  fs::create_directories(scoreFolder);
  fs::remove(ChartRecordPath(j1 + "song/chart.bme"));
  options.scoreFolder = 1;
  WriteRecord(j1 + "song/chart.bme");
  const auto scores = Tree(scoreFolder);
  ASSERT_EQ(scores.size(), 1u);
  const auto before = All();
  EXPECT_EQ(MoveChartFolder(j1 + "song/chart.bme", j2), "");
  EXPECT_EQ(Tree(scoreFolder), scores);
  EXPECT_EQ(All(), before);
  EXPECT_EQ(RecordOf(j2 + "song/chart.bme"), std::make_pair(3, true));
  options.scoreFolder = 0;
  scoreFolder = savedScoreFolder;
}

TEST_F(JukeboxMoveTest, RefusedMovesLeaveBothTreesAsTheyWere) {
  WriteText(j2 + "song/keep.txt", "mine");
  // An empty folder of the same name is not replaced either.
  WriteText(j1 + "solo/solo.bme", "#PLAYER 1\n");
  fs::create_directories(j2 + "solo");
  const auto j1Before = Tree(j1), j2Before = Tree(j2);
  struct Case {
    std::string chart, jukebox, message;
  };
  const Case cases[] = {
      {j1 + "song/chart.bme", j2, "File exists."},                // never merged into
      {j1 + "song/chart.bme", j1, "File exists."},                // the jukebox it is in
      {j1 + "solo/solo.bme", j2, "File exists."},
      {j1 + "gone/chart.bme", j2, "File not found."},
      {j1 + "song/../chart.bme", j2, "File not found."},          // a name that would leave the jukebox
      {j1 + "song/chart.bme", dir + "j2", "File not found."},     // not a jukebox path
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MoveChartFolder(c.chart, c.jukebox), c.message) << c.chart << " -> " << c.jukebox;
    EXPECT_EQ(Tree(j1), j1Before) << c.chart;
    EXPECT_EQ(Tree(j2), j2Before) << c.chart;
  }
  EXPECT_TRUE(fs::is_empty(j2 + "solo"));
}

// Root may write into a folder without write permission: there the folder
// is made immutable instead (where the file system allows it).
bool SetImmutable(const std::string &path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

TEST_F(JukeboxMoveTest, AReadOnlySourceFolderIsRefused) {
  const std::string song = j1 + "song";
  std::string expected;
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(song.c_str(), 0555), 0);
    expected = "ERROR CODE : 13";
  } else {
    if (!SetImmutable(song, true)) GTEST_SKIP() << "running as root on a file system without immutable folders";
    expected = "ERROR CODE : 1";
  }
  const auto before = All();
  const std::string message = MoveChartFolder(song + "/chart.bme", j2);
  if (geteuid() != 0) chmod(song.c_str(), 0755);
  else SetImmutable(song, false);
  EXPECT_EQ(message, expected);
  EXPECT_EQ(All(), before);
}

TEST_F(JukeboxMoveTest, AnotherFileSystemIsRefusedAndNothingIsCopied) {
  struct stat a {}, b {};
  const std::string other = "/dev/shm/";
  if (stat(other.c_str(), &a) != 0 || stat(dir.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system (/dev/shm) to move to";
  const std::string jukebox = other + "kvo_move_" + std::to_string(getpid()) + "/";
  fs::create_directories(jukebox);
  const auto before = Tree(j1);
  EXPECT_EQ(MoveChartFolder(j1 + "song/chart.bme", jukebox), "Cannot move between file systems: nothing was moved.");
  EXPECT_EQ(Tree(j1), before);
  EXPECT_TRUE(Tree(jukebox).empty());
  fs::remove_all(jukebox);
}

class JukeboxMoveScreenTest : public JukeboxMoveTest {
 protected:
  void SetUp() override {
    JukeboxMoveTest::SetUp();
    options = OptionBlock{};
    OpenScreen(false);
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    ASSERT_TRUE(OpenInput());
    AcquireInput(true);
    appActive = true;
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(400000);
    groupList = {j1, j2, std::string(kAllJukebox)};
    groupCount = 3;
    ResetJukeboxSelect();
    chart = SongHeader{};
    const std::string path = j1 + "song/chart.bme";
    std::snprintf(chart.filePath.data(), chart.filePath.size(), "%s", path.c_str());
  }
  void TearDown() override {
    ResetJukeboxSelect();
    HeadlessReleaseAllKeys();
    CloseInput();
    CloseScreen();
  }
  void Frame() {
    HeadlessAdvanceClock(10);
    JukeboxSelectTick(state, name, false, &flag, &chart);
    DrawJukeboxSelect(false, flag == 1 ? &chart : nullptr);
  }
  void Tap(int action) {
    HeadlessKeyDown(actionBindings[action].codes[0]);
    Frame();
    HeadlessKeyUp(actionBindings[action].codes[0]);
  }
  SongHeader chart{};
  std::string name;
  int32_t state = 0;
  uint8_t flag = 1;
};

TEST_F(JukeboxMoveScreenTest, ChoosingAnotherJukeboxMovesTheFolderAfterAFrameSayingSo) {
  name = j1;
  state = kJukeboxEnter;
  Frame();
  Tap(CursorDown);
  Frame();
  Tap(CursorSelect);
  EXPECT_EQ(jukeboxSelect.movePhase, 1);
  EXPECT_TRUE(fs::exists(j1 + "song"));  // the frame showing the move comes first
  Frame();
  Frame();
  EXPECT_EQ(state, kJukeboxChosen);
  EXPECT_TRUE(fs::exists(j2 + "song/chart.bme"));
}

TEST_F(JukeboxMoveScreenTest, TheJukeboxItIsInClearsTheFlagAndTheFailureWaitsForAKey) {
  name = j1;
  state = kJukeboxEnter;
  Frame();
  Tap(CursorSelect);
  EXPECT_EQ(flag, 0);  // cleared before the move is tried
  Frame();
  Frame();
  EXPECT_EQ(jukeboxSelect.movePhase, 3);
  EXPECT_EQ(jukeboxSelect.moveMessage, "File exists.");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(state, kJukeboxRunning);  // waits
  const std::string png = SaveScreenshot("jukebox_move_failed");
  EXPECT_FALSE(png.empty());
  Tap(CursorCancel);
  EXPECT_EQ(state, kJukeboxChosen);  // ends as after a move
  EXPECT_TRUE(fs::exists(j1 + "song/chart.bme"));
}

}  // namespace
