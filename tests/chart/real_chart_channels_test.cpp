// Channels real charts use beyond the notes: landmines (D1-D9, E1-E9) lie on
// their lanes with their damage and are never notes; scroll (SC) and speed
// (SP) changes become events naming their factors, hostile factors are cut
// or dropped with a warning, and none of these lines warns otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart_test_util.h"

namespace {

std::string Fixture(const char *name) {
  std::ifstream in(std::string(KVO_SOURCE_DIR) + "/tests/chart/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The events these channels make, in order: "M<lane>@<position>=<damage>",
// "SC@<position>=<factor>", "SP@<position>=<factor>".
std::string Special(const Chart &c) {
  std::string out;
  char buf[80];
  for (const ChartEvent &e : c.events) {
    if (e.mine) {
      std::snprintf(buf, sizeof buf, "M%d@%d=%d ", e.kind, e.position, e.value);
    } else if (e.kind == kKindScroll) {
      std::snprintf(buf, sizeof buf, "SC@%d=%g ", e.position, static_cast<double>(c.scrollValue[e.value]));
    } else if (e.kind == kKindSpeed) {
      std::snprintf(buf, sizeof buf, "SP@%d=%g ", e.position, static_cast<double>(c.speedValue[e.value]));
    } else {
      continue;
    }
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Warnings(const Chart &c) {
  std::string out;
  for (const ChartWarning &w : c.warnings) out += std::string(w.id) + ":" + std::to_string(w.line) + " ";
  if (!out.empty()) out.pop_back();
  return out;
}

struct Case {
  const char *name;
  std::string text;
  int8_t note = 0;      // NOTE lane arrangement
  int8_t playMode = 1;  // as the chart options take it
  std::string special;  // Special() of the loaded chart
  int32_t notes1P = 0, notes2P = 0;
  std::string warnings;
};

TEST(RealChartChannels, Fixtures) {
  const std::string mines = Fixture("landmines.bme");
  const std::vector<Case> cases = {
      {"landmines lie on their lanes with their damage", mines, 0, 1,
       "M10@2048=10 M1@2304=40 M0@2560=1295 M6@2816=10 M1@3584=40", 3, 0, ""},
      {"a mirror moves the mines with the notes", mines, 1, 1,
       "M14@2048=10 M7@2304=40 M0@2560=1295 M2@2816=10 M7@3584=40", 3, 0, ""},
      {"battle play copies the mines to the second side", mines, 0, 4,
       "M10@2048=10 M1@2304=40 M9@2304=40 M0@2560=1295 M8@2560=1295 M6@2816=10 M14@2816=10 M1@3584=40 "
       "M9@3584=40",
       3, 3, ""},
      // A mine is no head or tail: not at a long note's head, not an #LNOBJ end.
      {"a mine is no long-note part",
       "mines at a long note's head and with the #LNOBJ id stay mines\n#LNTYPE 1\n#LNOBJ 0A\n"
       "#00151:0101\n#001D1:01\n#00112:0100\n#001D2:000A\n",
       0, 1, "M1@2048=1 M2@2560=10", 2, 0, ""},
      {"scroll and speed changes", Fixture("scroll_speed.bms"), 0, 1,
       "SC@2048=0.5 SP@2048=1 SC@2560=2 SP@3072=3 SC@4096=0.5", 7, 0, ""},
      {"hostile factors", Fixture("scroll_hostile.bms"), 0, 1, "SP@2048=-1000 SC@2304=1000 SC@2560=-2.5 SC@2816=0 SC@3072=1",
       1, 0, "scroll-ignored:6 scroll-clamped:7 scroll-clamped:10 scroll-ignored:11"},
      // Read as 0 they would stop the notes where they stand, without a word.
      {"factors that begin with no number are not read",
       "#BPM 120\n#SCROLL01 abc\n#SCROLL02 .\n#SPEED01 -x\n#SCROLL03  +.5e1x\n#00111:01\n#001SC:010203\n#001SP:01\n",
       0, 1, "SC@2730=5", 1, 0, "scroll-ignored:2 scroll-ignored:3 scroll-ignored:4"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResetChartOptions();
    options.note = k.note;
    options.playMode = k.playMode;
    ChartPtr c = Load(k.text);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Special(*c), k.special);
    EXPECT_EQ(c->notes1P, k.notes1P);
    EXPECT_EQ(c->notes2P, k.notes2P);
    EXPECT_EQ(Warnings(*c), k.warnings);
    for (const ChartEvent &e : c->events) {
      if (!e.mine) continue;
      EXPECT_EQ(e.isNote, 0);
      EXPECT_EQ(e.judgement, kJudgementNever);
    }
  }
}

}  // namespace
