// The endless log holds its heading, one line per chart started and the
// totals block, byte for byte, with LF line endings, written as it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/state_machine.h"

namespace {
std::string ReadFile(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of each test's own: ctest runs the tests of this file at once.
std::filesystem::path LogPath() {
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return std::filesystem::path(KVO_BINARY_DIR) / "tests-app-tmp" / ("endless-log-" + test) / "Endless_log.txt";
}
}  // namespace

TEST(EndlessLog, HeadingLinesAndTotalsByteForByte) {
  std::filesystem::create_directories(LogPath().parent_path());
  ASSERT_TRUE(OpenEndlessLog(LogPath().string()));
  EXPECT_EQ(ReadFile(LogPath()), "\n> ENDLESS MODE PLAY LOG\n");  // on disk at once

  WriteEndlessLogLine(1, 3, "Trance", "someone", "First Song", 10000);
  WriteEndlessLogLine(12, -2, "", "b", "t", 4567);
  WriteEndlessLogLine(345, 12, "G", "A", "T", -1000);
  // Levels kept in a byte: 200 reads back as -56.
  WriteEndlessLogLine(7, static_cast<int8_t>(200), "x", "y", "z", 99);
  std::string lines =
      "\n> ENDLESS MODE PLAY LOG\n"
      "  1/Lv. 3  [Trance] someone : First Song ... 100%\n"
      " 12/Lv.-2  [] b : t ... 45%\n"
      "345/Lv.12  [G] A : T ... -10%\n"
      "  7/Lv.-56  [x] y : z ... 0%\n";
  EXPECT_EQ(ReadFile(LogPath()), lines);

  PlayStats stats{};
  stats[12] = 1234;
  stats[13] = 999;  // second side: not in the log
  stats[14] = 1000;
  stats[16] = 200;
  stats[18] = 30;
  stats[20] = 4;
  stats[22] = 0;
  stats[24] = 1234567;
  WriteEndlessLogTotals(stats);
  EXPECT_EQ(endlessLog, nullptr);
  EXPECT_EQ(ReadFile(LogPath()), lines +
                                     "\nTotal Notes : 1234\n"
                                     "YELL :   1000\n"
                                     "YeLL :    200\n"
                                     "SO.. :     30\n"
                                     "FAIL :      4\n"
                                     "FaiL :      0\n"
                                     "MISS : 1234567\n\n");
}

TEST(EndlessLog, ANewRunOverwritesTheOldLog) {
  std::filesystem::create_directories(LogPath().parent_path());
  ASSERT_TRUE(OpenEndlessLog(LogPath().string()));
  WriteEndlessLogLine(1, 1, "g", "a", "t", 5000);
  CloseEndlessLog();
  ASSERT_TRUE(OpenEndlessLog(LogPath().string()));
  CloseEndlessLog();
  EXPECT_EQ(ReadFile(LogPath()), "\n> ENDLESS MODE PLAY LOG\n");
}

TEST(EndlessLog, ALogThatCannotBeCreatedIsSkipped) {
  EXPECT_FALSE(OpenEndlessLog("/nonexistent-folder-for-kvo/Endless_log.txt"));
  EXPECT_EQ(endlessLog, nullptr);
  WriteEndlessLogLine(1, 1, "g", "a", "t", 5000);  // nothing to write to: no crash
  PlayStats stats{};
  WriteEndlessLogTotals(stats);
}

// Chart texts reach the log as UTF-8 (Shift-JIS converted as the display
// converts it) with every control character replaced, so printing the log
// cannot drive the terminal.
TEST(EndlessLog, ChartTextsAreWrittenAsPrintableUtf8) {
  std::filesystem::create_directories(LogPath().parent_path());
  ASSERT_TRUE(OpenEndlessLog(LogPath().string()));
  WriteEndlessLogLine(1, 3, "\x89\xb9\x8a\x79", "a\x1b]0;x\x07", "t\x1b[2J\xc2\x9b", 8000);
  CloseEndlessLog();
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(log, "\n> ENDLESS MODE PLAY LOG\n  1/Lv. 3  [\xe9\x9f\xb3\xe6\xa5\xbd] a?]0;x? : t?[2J? ... 80%\n");
  for (char c : log) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}
