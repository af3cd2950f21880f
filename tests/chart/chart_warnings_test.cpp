// Chart warnings: each small chart raises the warnings it should, on the
// lines it should, and a clean chart raises none. Warnings never change what
// is loaded.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chart_test_util.h"

namespace {

using Seen = std::vector<std::pair<std::string, int32_t>>;  // id, line

Seen WarningsOf(const Chart &c) {
  Seen out;
  for (const ChartWarning &w : c.warnings) out.push_back({w.id, w.line});
  return out;
}

template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

struct Case {
  const char *name;
  std::string text;
  Seen expected;
};

TEST(ChartWarnings, Fixtures) {
  const std::vector<Case> cases = {
      {"clean", "#TITLE ok\n#BPM 120\n#WAV01 a.wav\n*comment\n#RANDOM 2\n#IF 1\n#00111:01\n#ENDIF\n#00102:0.75\n",
       {}},
      {"unknown commands", "#TITLE ok\n#SUBTITLE x\n#EXRANK01 3\n#\n#FOO\n", {{"unknown-command", 2},
                                                                            {"unknown-command", 3},
                                                                            {"unknown-command", 4},
                                                                            {"unknown-command", 5}}},
      {"malformed channel lines",
       "#00111:0101\n#0011101\n#001110101\n#00111:01 02\n#0A111:01\n#00111:010\n#001\n",
       {{"malformed-channel-line", 2},
        {"malformed-channel-line", 3},
        {"malformed-channel-line", 4},
        {"malformed-channel-line", 5},
        {"malformed-channel-line", 6},
        {"malformed-channel-line", 7}}},
      {"ids outside their range",
       "#WAV!1 a.wav\n#BMPZZ b.bmp\n#BPMG0 150\n#STOP-1 10\n#00111:01!!\n#00103:0G\n#00108:ZZ\n#00101:zz\n"
       "#LNOBJ @@\n#WAV1 c.wav\n",
       // Picture and tempo ids are base 36 like the others: ZZ and G0 fit.
       {{"id-out-of-range", 1},
        {"id-out-of-range", 4},
        {"id-out-of-range", 5},
        {"id-out-of-range", 6},
        {"id-out-of-range", 9},
        {"id-out-of-range", 10}}},
      {"definitions given twice",
       "#WAV01 a.wav\n#wav01 b.wav\n#BMP01 a.bmp\n#BPM01 150\n#STOP01 5\n#BGA01 1 0 0 10 10 0 0\n#TITLE a\n"
       "#BMP01 c.bmp\n#BPM01 160\n#STOP01 6\n#BGA01 1 0 0 20 20 0 0\n#TITLE b\n#LNTYPE 1\n#LNTYPE 2\n",
       {{"defined-twice", 2},
        {"defined-twice", 8},
        {"defined-twice", 9},
        {"defined-twice", 10},
        {"defined-twice", 11},
        {"defined-twice", 12},
        {"defined-twice", 14}}},
      {"if without random", "#IF 1\n#00111:01\n#ENDIF\n#RANDOM 2\n#IF 2\n#ENDIF\n", {{"if-without-random", 1}}},
      {"a NUL byte", Bytes("#TITLE a\n#WAV01 a\0b.wav\n#00111:01\n"), {{"not-text", 2}}},
      {"bytes of no encoding", "#TITLE a\n#ARTIST \xff\xfe\xff\n", {{"not-text", 2}}},
      {"Shift-JIS is text", "#TITLE \x83\x65\x83\x58\x83\x67\n", {}},
      {"unusable tempos", "#BPM 0\n#BPM01 1e39\n#BPM02 -5\n#BPM 150\n",
       {{"tempo-ignored", 1}, {"tempo-ignored", 2}, {"tempo-ignored", 3}, {"defined-twice", 4}}},
      // A stop's length is bounded where it is used, at its tempo: a warning
      // of the whole chart (line 0) after the lines'.
      {"clamped stops and lengths", "#STOP01 2147483647\n#STOP02 -3\n#00102:1e30\n#00202:0\n#00302:0.5\n#00109:01\n",
       {{"stop-clamped", 2}, {"measure-length-clamped", 3}, {"measure-length-clamped", 4}, {"stop-clamped", 0}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResetChartOptions();
    ChartPtr c = Load(k.text);
    ASSERT_TRUE(c);
    EXPECT_EQ(WarningsOf(*c), k.expected);
    for (const ChartWarning &w : c->warnings) EXPECT_FALSE(w.text.empty()) << w.id;
  }
}

// What the warnings point at still loads as before: the later #WAV01, the
// first #LNTYPE, no tempo change to an unusable tempo, the stop as written
// (its time is what is bounded).
TEST(ChartWarnings, LoadingIsUnchanged) {
  ResetChartOptions();
  ChartPtr c = Load(
      "#BPM 120\n#WAV01 a.wav\n#WAV01 b.wav\n#LNTYPE 1\n#LNTYPE 2\n#BPM01 0\n#STOP01 99999\n#FOO bar\n"
      "#00108:01\n#00109:01\n#00111:01\n#00211:0!\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->wavFile[1], "b.wav");
  EXPECT_EQ(c->header.lnType, 1);
  EXPECT_TRUE(EventsOfKind(*c, kKindExtendedTempo).empty());
  EXPECT_EQ(c->stopValue[1], 99999);
  EXPECT_EQ(EventsOfKind(*c, 1).size(), 1u) << "\"0!\" reads as no note";
  EXPECT_FALSE(c->warnings.empty());
}

// Lines in every branch of a random block are checked, whichever is taken.
TEST(ChartWarnings, EveryBranchIsChecked) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    ResetChartOptions();
    SeedGameRandom(seed);
    ChartPtr c = Load("#RANDOM 2\n#IF 1\n#0011101\n#ENDIF\n#IF 2\n#00111:0\n#ENDIF\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(WarningsOf(*c), (Seen{{"malformed-channel-line", 3}, {"malformed-channel-line", 6}})) << seed;
  }
}

// A file of bad lines keeps a bounded list that says it stopped.
TEST(ChartWarnings, TheListIsBounded) {
  ResetChartOptions();
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "#NOPE" + std::to_string(i) + " x\n";
  ChartPtr c = Load(text);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->warnings.size(), kMaxChartWarnings);
  EXPECT_STREQ(c->warnings.back().id, kWarningTooMany);
  EXPECT_EQ(c->warnings.back().line, static_cast<int32_t>(kMaxChartWarnings));
  EXPECT_EQ(c->warnings[10].line, 11);
}

}  // namespace
