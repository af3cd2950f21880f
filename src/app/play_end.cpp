// Where a play goes when it ends.
#include "app/app_state.h"
#include "app/state_machine.h"
#include "play/play.h"

int8_t StateAfterPlay(PlayEndReason reason, PlayKind kind) {
  const bool ranToEnd = reason == PlayEndReason::kCleared || reason == PlayEndReason::kChartFinished;
  switch (kind) {
    case PlayKind::kCourse:
      return reason == PlayEndReason::kCleared ? kStateCourseNext : kStateCourseFail;
    case PlayKind::kEndless:
      return ranToEnd ? kStateEndlessNext : kStateEndlessEnd;
    case PlayKind::kSingle:
    case PlayKind::kNone:
      break;
  }
  return kStatePlayEnd;
}

PlayState runningPlay;

void RunPlayFrame(int stage, Chart *chart) {
  const PlayKind kind = CurrentPlayKind();
  const PlayEndRequest request = PlayTick(runningPlay, kind, stage, chart);
  if (chart) PlayDraw(runningPlay, stage, *chart);
  if (request) MoveToState(StateAfterPlay(request.reason, kind));
}
