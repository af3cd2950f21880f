// Recording a play's inputs and feeding a replay's inputs back into the play
// loop at their chart positions.
#include <new>
#include <vector>

#include "input/input.h"
#include "replay/replay.h"

void RecordReplayInput(int code, uint32_t start, uint32_t end) {
  if (!ValidInputCode(code)) return;
  try {
    recordedInputs.push_back({start, static_cast<uint8_t>(code), end});
  } catch (const std::bad_alloc &) {
    // Out of memory: the event is dropped and the play goes on.
  }
}

namespace {
// Lane entries taken by this frame's feed, pressed where the live keys are.
std::vector<PlaybackEntry> frameLanes;

void ApplyLane(PlayState &play, int stage, Chart &chart, const PlaybackEntry &entry) {
  const int lane = entry.code;
  playStats[kStatLaneDown + lane] = entry.press;
  ForceAction(P1Scratch + lane, entry.press != 0);
  if (playStats[kStatLaneAuto + lane]) return;
  if (entry.press) PressLane(play, stage, chart, lane, entry.position);
  else ReleaseLane(play, stage, chart, lane, entry.position);
}
}  // namespace

void FeedReplayList(PlayState &play, int stage, Chart &chart) {
  const uint32_t now = play.playPosition;
  // Lane entries are the positions judgement saw: each is due once the
  // judgement position (the clock less the recorded judge offset) reaches it,
  // in the tick the live press came in. Actions are at clock positions.
  const int64_t judged = JudgedPosition(play);
  frameLanes.clear();
  while (playbackPosition < playbackList.size()) {
    PlaybackEntry &entry = playbackList[playbackPosition];
    if (entry.code < kLanes ? entry.position > judged : entry.position > now) break;
    entry.consumed = 1;
    ++playbackPosition;
    if (entry.code >= kLanes) {
      // An action's use: signalled as a press through the input layer, and
      // the rest waits for the next frame so each use is seen on its own.
      if (entry.press) {
        ForceAction(entry.code - kActionCodeBase, true);
        break;
      }
      continue;
    }
    if (playbackLaneFeeder == FeedReplayLanes) frameLanes.push_back(entry);
    else ApplyLane(play, stage, chart, entry);
  }
}

void FeedReplayLanes(PlayState &play, int stage, Chart &chart) {
  for (const PlaybackEntry &entry : frameLanes) ApplyLane(play, stage, chart, entry);
  frameLanes.clear();
}

void FeedPlayback(PlayState &play, int stage, Chart &chart) {
  if (playModifiers.bytes[kReplayModeByte] == kReplayDemo) FeedDemoList(play, stage, chart);
  else FeedReplayList(play, stage, chart);
}
