// The statistics handed to the score records are recounted from the chart's
// final judgements: a single play takes both FaiL counts from the play and
// adds the long notes' FaiL on top; a course counts every judgement of both
// note kinds over all its charts; lanes 8 and up count for side 1 except in
// double play.
#include <gtest/gtest.h>

#include <memory>

#include "app/state_machine.h"

namespace {
void AddNote(Chart &c, int lane, int judgement, int isNote = 1) {
  ChartEvent e{};
  e.kind = lane;
  e.judgement = judgement;
  e.isNote = isNote;
  c.events.push_back(e);
}
void AddLongNote(Chart &c, int lane, int endState) {
  LongNote n{};
  n.lane = lane;
  n.judgement = endState;
  c.longNotes.push_back(n);
}
}  // namespace

TEST(SavedStats, SinglePlayRecount) {
  auto chart = std::make_unique<Chart>();
  AddNote(*chart, 1, 1);
  AddNote(*chart, 2, 1);
  AddNote(*chart, 9, 2);     // side 1
  AddNote(*chart, 3, 5);     // FaiL of a note: replaced by the play's count
  AddNote(*chart, 4, 0);     // not judged
  AddNote(*chart, 5, 255);   // autoplayed
  AddNote(*chart, 6, 6, 0);  // not a playable note
  ChartEvent bgm{};
  bgm.kind = kKindBackgroundSound;
  bgm.judgement = 1;
  bgm.isNote = 1;
  chart->events.push_back(bgm);
  AddLongNote(*chart, 7, 5);       // FaiL on top of the play's count
  AddLongNote(*chart, 10, 0x103);  // low byte 3: SO.. of side 1
  AddLongNote(*chart, 0, 255);

  playStats.fill(0);
  for (int i = 14; i <= 25; ++i) playStats[i] = 1000 + i;  // the play's own counts
  playStats[22] = 4;
  playStats[23] = 2;
  playStats[30] = 7777;
  RecountSingleStats(*chart, 1);
  EXPECT_EQ(savedStats[30], 7777);  // the rest is copied
  EXPECT_EQ(savedStats[14], 2);     // YELL side 0
  EXPECT_EQ(savedStats[15], 0);
  EXPECT_EQ(savedStats[17], 1);  // YeLL side 1
  EXPECT_EQ(savedStats[19], 1);  // SO.. side 1 from the long note
  EXPECT_EQ(savedStats[22], 5);  // 4 from the play + 1 long note
  EXPECT_EQ(savedStats[23], 2);
  EXPECT_EQ(savedStats[24], 0);

  // Double play: everything is side 0.
  RecountSingleStats(*chart, 3);
  EXPECT_EQ(savedStats[16], 1);
  EXPECT_EQ(savedStats[17], 0);
  EXPECT_EQ(savedStats[18], 1);
}

TEST(SavedStats, CourseRecountCountsEveryJudgementOfBothKinds) {
  auto a = std::make_unique<Chart>(), b = std::make_unique<Chart>();
  AddNote(*a, 1, 5);
  AddNote(*a, 2, 6);
  AddLongNote(*a, 3, 5);
  AddNote(*b, 9, 5);
  AddLongNote(*b, 12, 1);
  Chart *charts[] = {a.get(), b.get(), nullptr};
  playStats.fill(0);
  playStats[22] = 40;
  RecountCourseStats(charts, 2, 1);
  EXPECT_EQ(savedStats[22], 2);  // FaiL recounted, not copied
  EXPECT_EQ(savedStats[23], 1);
  EXPECT_EQ(savedStats[24], 1);
  EXPECT_EQ(savedStats[15], 1);
}
