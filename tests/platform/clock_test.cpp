// The headless clock stands still until a test moves it or the game sleeps;
// a read step (a test's stand-in for slow work) is the only other way.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"

TEST(HeadlessClock, StandsStillWhateverTheReads) {
  HeadlessSetClock(1000);
  uint64_t before = HeadlessClockReads();
  for (int i = 0; i < 500; ++i) ASSERT_EQ(timeGetTime(), 1000u);
  EXPECT_EQ(HeadlessClockReads() - before, 500u);
  HeadlessAdvanceClock(250);
  EXPECT_EQ(timeGetTime(), 1250u);
  SleepMs(40);  // sleeping is how game code lets time pass
  EXPECT_EQ(timeGetTime(), 1290u);
  EXPECT_EQ(HeadlessClockNow(), 1290u);
}

TEST(HeadlessClock, ReadStepStandsInForSlowWork) {
  HeadlessSetClock(0);
  HeadlessSetClockReadStep(10);
  uint32_t start = timeGetTime();
  int reads = 1;
  while (timeGetTime() - start < 1000) ++reads;
  HeadlessSetClockReadStep(0);
  EXPECT_EQ(reads, 100);  // a one-second wait ends after 100 reads at 10 ms each
  uint32_t now = timeGetTime();
  EXPECT_EQ(timeGetTime(), now);
}

TEST(HeadlessClock, WrapsLikeA32BitTimer) {
  HeadlessSetClock(0xFFFFFFF0u);
  HeadlessAdvanceClock(0x20);
  EXPECT_EQ(timeGetTime(), 0x10u);
  SleepMs(0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0u);
}
