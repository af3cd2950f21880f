// Controls of the headless backend, for tests and tools that run the game
// without devices. Nothing here exists in the real program.
#pragma once
#include <cstdint>

#include "platform/clock.h"

// The manual clock. timeGetTime returns the current value and then adds the
// read step, so a loop that spins on the clock always ends (a step of 0 freezes
// time completely; tests that need exact readings set it to 0).
void HeadlessSetClock(uint32_t ms);
void HeadlessAdvanceClock(uint32_t ms);
void HeadlessSetClockReadStep(uint32_t ms);  // default 1
uint32_t HeadlessClockNow();                 // reads without stepping
uint64_t HeadlessClockReads();               // timeGetTime calls so far
void HeadlessSetLocalTime(const LocalTime &t);
