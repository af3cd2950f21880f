// Controls of the headless backend, for tests and tools that run the game
// without devices. Nothing here exists in the real program.
#pragma once
#include <cstdint>

#include "platform/clock.h"

// The manual clock. It stands still until a test sets or advances it, or the
// game sleeps (SleepMs advances it by the time slept), so waits must sleep,
// never spin. A read step makes every timeGetTime call add that many
// milliseconds after reading: a test's stand-in for slow work (0, the
// default, until the test that set it puts it back).
void HeadlessSetClock(uint32_t ms);
void HeadlessAdvanceClock(uint32_t ms);
void HeadlessSetClockReadStep(uint32_t ms);  // default 0
uint32_t HeadlessClockNow();                 // reads without stepping
uint64_t HeadlessClockReads();               // timeGetTime calls so far
void HeadlessSetLocalTime(const LocalTime &t);
