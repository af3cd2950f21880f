// Real clock: a monotonic millisecond counter and the local wall clock.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

uint32_t timeGetTime() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned subtraction of two
  // readings still gives the right interval across one wrap.
  return static_cast<uint32_t>(ms);
}

LocalTime GetLocalTime() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt{};
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.dayOfWeek = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  // Taken from the same now as the fields above, so the milliseconds belong to that second.
  lt.milliseconds = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
