// Manual clock of the headless backend: it stands still until a test moves it
// (or the game sleeps), so a run's timing never depends on how often the code
// reads the clock.
#include <atomic>

#include "platform/headless/headless.h"

namespace {
std::atomic<uint32_t> clockNow{0};
std::atomic<uint32_t> readStep{0};
std::atomic<uint64_t> reads{0};
LocalTime localTime{2026, 1, 1, 4, 12, 0, 0, 0};
}  // namespace

uint32_t timeGetTime() {
  reads.fetch_add(1, std::memory_order_relaxed);
  return clockNow.fetch_add(readStep.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

LocalTime GetLocalTime() { return localTime; }

// A sleep is the one way game code lets time pass without a test.
void SleepMs(uint32_t ms) { clockNow.fetch_add(ms, std::memory_order_relaxed); }

void HeadlessSetClock(uint32_t ms) { clockNow.store(ms); }
void HeadlessAdvanceClock(uint32_t ms) { clockNow.fetch_add(ms); }
void HeadlessSetClockReadStep(uint32_t ms) { readStep.store(ms); }
uint32_t HeadlessClockNow() { return clockNow.load(); }
uint64_t HeadlessClockReads() { return reads.load(); }
void HeadlessSetLocalTime(const LocalTime &t) { localTime = t; }
