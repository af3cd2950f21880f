// Clock service: all game timing reads timeGetTime.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system
// timer the game was designed around. Called by every screen each frame.
uint32_t timeGetTime();

// Wall-clock date and time, for the play screen's clock and the endless log.
struct LocalTime {
  int year, month, day;          // month 1-12, day 1-31
  int dayOfWeek;                 // 0 Sunday
  int hour, minute, second, milliseconds;
};
LocalTime GetLocalTime();

// Gives the processor away for about `ms` milliseconds. Used by waits that
// need not spin (blocking for a message, pacing a wipe); the headless backend
// advances its manual clock instead of sleeping.
void SleepMs(uint32_t ms);
