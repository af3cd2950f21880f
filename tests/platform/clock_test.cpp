// The headless clock is moved only by the test, and every read steps it by the
// read step so that a wait spinning on it ends after a known number of reads.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"

TEST(HeadlessClock, ReadsStepAndSetsExactly) {
  HeadlessSetClock(1000);
  HeadlessSetClockReadStep(0);
  EXPECT_EQ(timeGetTime(), 1000u);
  EXPECT_EQ(timeGetTime(), 1000u);
  HeadlessAdvanceClock(250);
  EXPECT_EQ(timeGetTime(), 1250u);

  HeadlessSetClockReadStep(10);
  uint32_t start = timeGetTime();
  int reads = 1;
  while (timeGetTime() - start < 1000) ++reads;
  EXPECT_EQ(reads, 100);  // a one-second wait ends after 100 reads at 10 ms each
  HeadlessSetClockReadStep(1);
}

TEST(HeadlessClock, WrapsLikeA32BitTimer) {
  HeadlessSetClockReadStep(0);
  HeadlessSetClock(0xFFFFFFF0u);
  HeadlessAdvanceClock(0x20);
  EXPECT_EQ(timeGetTime(), 0x10u);
  HeadlessSetClockReadStep(1);
}
