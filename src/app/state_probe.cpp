// The state probe: a short history of entered states, replaced as a whole on
// each change so a reader never sees half a line.
#include "app/state_probe.h"

#include <deque>

#include "app/state_machine.h"
#include "platform/files.h"

namespace {
constexpr size_t kKeptLines = 64;  // enough for any script; the file stays small

std::string probePath;
std::deque<std::string> lines;
std::string text;
int64_t entered = 0;
int lastState = -1;
}  // namespace

void SetStateProbeFile(std::string_view path) {
  probePath = path;
  lines.clear();
  text.clear();
  entered = 0;
  lastState = -1;
}

std::string_view StateProbeName(int8_t state) {
  switch (state) {
    case kStateBoot: return "boot";
    case kStateTitle: return "title";
    case kStateSongSelect: return "select";
    case kStatePlay: return "play";
    case kStatePlayEnd: return "play-end";
    case kStateResult: return "result";
    case kStateEndlessNext: return "endless-next";
    case kStateEndlessPlay: return "endless-play";
    case kStateEndlessResult: return "endless-result";
    case kStateEndlessEnd: return "endless-end";
    case kStateCourseSelect: return "course-select";
    case kStateCourseStart: return "course-start";
    case kStateCoursePlay: return "course-play";
    case kStateCourseNext: return "course-next";
    case kStateCourseEnd: return "course-end";
    case kStateCourseResult: return "course-result";
    case kStateConfig: return "config";
    case kStateExit: return "exit";
    case kStateMiniGameEnd: return "mini-game-end";
    case kStateCourseFail: return "course-fail";
    case kStateCalibration: return "calibration";
    default: return "other";
  }
}

void ProbeState(int8_t state) {
  if (probePath.empty() || state == lastState) return;
  lastState = state;
  lines.push_back(std::to_string(++entered) + " " + std::string(StateProbeName(state)) + "\n");
  if (lines.size() > kKeptLines) lines.pop_front();
  text.clear();
  for (const std::string &line : lines) text += line;
  // A probe that cannot be written costs the script its wait, never the game.
  std::string why;
  (void)WriteFileAtomic(probePath, text, &why);
}

const std::string &StateProbeText() { return text; }
