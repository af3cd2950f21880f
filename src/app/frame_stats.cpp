// Frame times by screen state: every frame's time in microseconds, kept while
// the statistics are on (4 bytes a frame), summed up at exit.
#include "app/frame_stats.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

struct FrameTimes {
  bool enabled = false;
  // Index: the state id, 0-127 (ids are small; anything else is not kept).
  std::array<std::vector<uint32_t>, 128> frames;
  bool ticked = false;  // a frame has begun: the next tick ends it
  int8_t lastState = 0;
  std::chrono::steady_clock::time_point lastStart;
};
FrameTimes times;

const char *StateName(int id) {
  switch (id) {
    case 0: return "boot";
    case 1: return "title";
    case 2: return "song_select";
    case 4: return "play";
    case 5: return "play_end";
    case 6: return "result";
    case 7: return "endless_next";
    case 8: return "endless_play";
    case 9: return "endless_result";
    case 10: return "endless_end";
    case 11: return "course_select";
    case 12: return "course_start";
    case 13: return "course_play";
    case 14: return "course_next";
    case 15: return "course_end";
    case 16: return "course_result";
    case 19: return "config";
    case 20: return "exit";
    case 21: return "mini_game_end";
    case 22: return "course_fail";
    default: return nullptr;
  }
}

// Nearest rank: the smallest time that at least p percent of frames take or
// less. `sorted` is not empty.
uint32_t Percentile(const std::vector<uint32_t> &sorted, double p) {
  size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

}  // namespace

bool TakeFrameStatsSwitch(std::vector<std::string> &arguments, const char *environmentValue) {
  bool on = environmentValue && std::strcmp(environmentValue, "1") == 0;
  const auto end = std::remove(arguments.begin(), arguments.end(), std::string("--stats"));
  if (end != arguments.end()) on = true;
  arguments.erase(end, arguments.end());
  SetFrameStatsEnabled(on);
  return on;
}

void SetFrameStatsEnabled(bool on) { times.enabled = on; }
bool FrameStatsEnabled() { return times.enabled; }

void FrameStatsTick(int8_t state) {
  if (!times.enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (times.ticked) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - times.lastStart).count();
    FrameStatsRecord(times.lastState, static_cast<uint32_t>(std::clamp<int64_t>(us, 0, UINT32_MAX)));
  }
  times.ticked = true;
  times.lastState = state;
  times.lastStart = now;
}

void FrameStatsRecord(int8_t state, uint32_t microseconds) {
  if (state < 0) return;
  times.frames[static_cast<size_t>(state)].push_back(microseconds);
}

void ResetFrameStats() {
  for (auto &f : times.frames) f.clear();
  times.ticked = false;
}

std::string FrameStatsReport() {
  std::string out;
  for (size_t id = 0; id < times.frames.size(); ++id) {
    if (times.frames[id].empty()) continue;
    std::vector<uint32_t> sorted = times.frames[id];
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (uint32_t us : sorted) total += us;
    const double seconds = total / 1e6;
    const double fps = seconds > 0 ? static_cast<double>(sorted.size()) / seconds : 0;
    char name[24];
    const char *known = StateName(static_cast<int>(id));
    if (known)
      std::snprintf(name, sizeof name, "%s", known);
    else
      std::snprintf(name, sizeof name, "state_%zu", id);
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"state\":\"%s\",\"id\":%zu,\"frames\":%zu,\"seconds\":%.3f,\"fps\":%.1f,\"p50_ms\":%.3f,"
                  "\"p99_ms\":%.3f,\"worst_ms\":%.3f}\n",
                  name, id, sorted.size(), seconds, fps, Percentile(sorted, 50) / 1000.0,
                  Percentile(sorted, 99) / 1000.0, sorted.back() / 1000.0);
    out += line;
  }
  return out;
}
