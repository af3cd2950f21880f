// Ranking lines, grades, identifiers and the ranking text of the song list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "records/records.h"

namespace {

RankingEntry Sample() {
  RankingEntry e;
  e.name = "AB  ";
  e.score = 123456;
  e.keyStyle = 1;
  e.note = 2;
  e.view = 1;
  e.notes = 500;
  e.counts = {400, 50, 20, 10, 5, 15};
  e.gaugeLevel = 2;
  return e;
}

TEST(RankingLine, WrittenInTheRecordFormAndReadBack) {
  const uint64_t id = ChartContentId("#TITLE x\n");
  const std::string line = MakeRankingLine(Sample(), id);
  const std::string head = "AB  :0123456:7RH:500: 400:  50:  20:  10:   5:  15:";
  ASSERT_EQ(line.substr(0, head.size()), head);
  EXPECT_EQ(line.substr(line.size() - 7), ":NORMAL");
  RankingEntry e;
  ASSERT_TRUE(ParseRankingLine(line, id, e));
  EXPECT_EQ(e.name, "AB  ");
  EXPECT_EQ(e.score, 123456);
  EXPECT_EQ(e.keyStyle, 1);
  EXPECT_EQ(e.note, 2);
  EXPECT_EQ(e.view, 1);
  EXPECT_EQ(e.tag, "7RH");
  EXPECT_EQ(e.notes, 500);
  EXPECT_EQ(e.counts, (std::array<int32_t, 6>{400, 50, 20, 10, 5, 15}));
  EXPECT_EQ(e.gaugeLevel, 2);
  EXPECT_EQ(e.grade, GradeOf(500, 400, 50, true));
  EXPECT_EQ(e.line, line);
  // Another chart's identifier does not prove the line; identifier 0 reads it unchecked.
  EXPECT_FALSE(ParseRankingLine(line, id + 1, e));
  EXPECT_EQ(e.score, 0);
  EXPECT_TRUE(ParseRankingLine(line, 0, e));
  EXPECT_EQ(e.score, 123456);
}

TEST(RankingLine, EveryFieldIsCoveredByTheCheckCode) {
  const uint64_t id = 77;
  const std::string line = MakeRankingLine(Sample(), id);
  // Changing any one character of the fields (keeping the line well formed)
  // makes it fail.
  const std::string checkField = line.substr(0, line.rfind(':'));
  const size_t checkStart = checkField.rfind(':') + 1;
  for (size_t i = 0; i < checkStart; ++i) {
    std::string edited = line;
    char &c = edited[i];
    if (c >= '0' && c <= '8') ++c;
    else if (c == 'A') c = 'C';
    else if (c == 'R') c = 'S';
    else if (c == 'H') c = 'B';
    else continue;
    RankingEntry e;
    EXPECT_FALSE(ParseRankingLine(edited, id, e)) << edited;
  }
  for (int g = 1; g <= 5; ++g) {
    RankingEntry s = Sample();
    s.gaugeLevel = g;
    std::string other = MakeRankingLine(s, id);
    RankingEntry e;
    ASSERT_TRUE(ParseRankingLine(other, id, e));
    EXPECT_EQ(e.gaugeLevel, g);
    if (g != 2) {
      EXPECT_NE(other, line);
    }
  }
}

TEST(RankingLine, MalformedLinesAreInvalidNeverACrash) {
  const std::string good = MakeRankingLine(Sample(), 0);  // identifier 0: shape only
  std::string huge(100000, '9');
  const std::string lines[] = {
      "",
      ":",
      "AB  :0123456:7RH:500",
      good + ":EXTRA",
      "ABCDE:0123456:7RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",   // name too long
      "AB  :123456:7RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",     // score of 6 digits
      "AB  :01234567:7RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",   // of 8
      "AB  :01x3456:7RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:6RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",    // key style
      "AB  :0123456:7QH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",    // NOTE letter
      "AB  :0123456:7RZ:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",    // VIEW letter
      "AB  :0123456:7R:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:-5: 400:  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:500: 4x0:  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:500:    :  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:99999999999: 400:  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:500:" + huge + ":  50:  20:  10:   5:  15:Q:NORMAL",
      "AB  :0123456:7RH:500: 400:  50:  20:  10:   5:  15::NORMAL",     // no check code
      "AB  :0123456:7RH:500: 400:  50:  20:  10:   5:  15:q:NORMAL",    // not of the alphabet
      "AB  :0123456:7RH:500: 400:  50:  20:  10:   5:  15:QQQQQQQQQQQQQQ:NORMAL",
      "AB  :0123456:7RH:500: 400:  50:  20:  10:   5:  15:Q:normal",
      "A\tB:0123456:7RH:500: 400:  50:  20:  10:   5:  15:Q:NORMAL",
      huge,
  };
  for (const std::string &line : lines) {
    RankingEntry e;
    EXPECT_FALSE(ParseRankingLine(line, 0, e)) << line.substr(0, 80);
    EXPECT_FALSE(e.valid);
    EXPECT_EQ(e.score, 0);
    EXPECT_LE(e.line.size(), 512u);
    EXPECT_EQ(FormatRankingLine(1, e), "");
  }
}

TEST(RankingLine, NamesCannotBreakTheLine) {
  EXPECT_EQ(CleanPlayerName("A:B\x01\x7F" "CDE"), "ABCD");
  RankingEntry s = Sample();
  s.name = "X:\n";
  const std::string line = MakeRankingLine(s, 5);
  EXPECT_EQ(line.substr(0, 5), "X   :");
  RankingEntry e;
  EXPECT_TRUE(ParseRankingLine(line, 5, e));
}

TEST(RankingText, SongListForm) {
  RankingEntry e;
  ASSERT_TRUE(ParseRankingLine(MakeRankingLine(Sample(), 9), 9, e));
  EXPECT_EQ(FormatRankingLine(3, e), " 3 AB   0123456 B 00850 7RHN");
  RankingEntry s = Sample();
  s.gaugeLevel = 0;
  s.name = "Z";
  s.keyStyle = 0;
  s.note = 0;
  s.view = 0;
  ASSERT_TRUE(ParseRankingLine(MakeRankingLine(s, 9), 9, e));
  EXPECT_EQ(FormatRankingLine(10, e), "10 Z    0123456 B 00850 5...");
}

TEST(Grade, Table) {
  struct Case {
    int32_t notes, yell, yell2;
    bool bad;
    int grade;
  } cases[] = {
      {100, 100, 0, false, 0},  // all YELL: S
      {100, 90, 10, false, 1},  // no SO.., FAIL or MISS and YELL + YeLL = notes: +
      {100, 99, 0, true, 2},    // m = 13, but a bad judgement
      {100, 80, 0, true, 3},    // m = 11
      {100, 50, 40, true, 5},   // (50 + 20) * 14 / 100 = 9
      {100, 10, 0, true, 7},    // m below 7 counts as 7
      {0, 0, 0, false, 1},      // no notes: +
      {0, 0, 0, true, 1},       // YELL + YeLL = notes wins over a bad judgement
      {10, 20, 0, false, 0},    // m above 14
  };
  for (const Case &c : cases)
    EXPECT_EQ(GradeOf(c.notes, c.yell, c.yell2, c.bad), c.grade) << c.notes << " " << c.yell << " " << c.yell2;
}

TEST(ContentId, HashLinesOnlyAndEveryChange) {
  const std::string chart = "#TITLE song\n#BPM 150\nfree text\n  #00111:0101\n#WAV01 a.wav\n";
  const uint32_t id = ChartContentId(chart);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(ChartContentId(chart), id);
  EXPECT_EQ(ChartContentId("#TITLE song\r\n#BPM 150\r\nother text\r\n#00111:0101\r\n#WAV01 a.wav"), id);
  // Each single-character change of a '#' line changes it.
  for (size_t i = 0; i < chart.size(); ++i) {
    if (chart[i] == '\n' || chart[i] == ' ') continue;
    const size_t lineStart = chart.rfind('\n', i) == std::string::npos ? 0 : chart.rfind('\n', i) + 1;
    if (chart.substr(lineStart, 4) == "free") continue;
    std::string edited = chart;
    edited[i] = static_cast<char>(edited[i] + 1);
    EXPECT_NE(ChartContentId(edited), id) << edited;
  }
  EXPECT_NE(ChartContentId("#A\n#B\n"), ChartContentId("#B\n#A\n"));
  EXPECT_NE(ChartContentId("#AB\n"), ChartContentId("#A\n#B\n"));
  const uint32_t ids[] = {1, 2, 3};
  const uint32_t swapped[] = {2, 1, 3};
  EXPECT_EQ(CourseContentId(ids, 3), CourseContentId(ids, 3));
  EXPECT_NE(CourseContentId(ids, 3), CourseContentId(swapped, 3));
  EXPECT_NE(CourseContentId(ids, 3), CourseContentId(ids, 2));
}

TEST(ContentId, Base36Text) {
  EXPECT_EQ(ContentIdText(0), "");
  std::set<char> digits;
  for (uint64_t v = 0; v < 36; ++v) digits.insert(ContentIdText(v + 36)[1]);
  EXPECT_EQ(digits.size(), 36u);
  for (char c : digits) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  EXPECT_EQ(ContentIdText(~0ull).size(), 13u);
  EXPECT_EQ(ContentIdText(36).size(), 2u);
  EXPECT_EQ(ContentIdText(35).size(), 1u);
}

}  // namespace
