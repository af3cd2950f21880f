// The list of songs to come during an endless run: the prompt cycles, and
// the P2 scratch sends the next song to the end of the list.
#include <cstdio>

#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/program.h"
#include "platform/random.h"
#include "play/play.h"
#include "play/play_course.h"
#include "play/play_steps.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

namespace {

bool EndlessListShown(const PlayState &play) {
  return RunningPlayKind(play) == PlayKind::kEndless && endlessPosition != kEndlessEndMark && endlessPosition >= 0 &&
         endlessPosition < static_cast<int>(endlessList.size());
}

constexpr const char *kEndlessPrompts[3] = {"choice NEXT Music!", "by P2 scratch!", "select ur groovy!"};

}  // namespace

// The songs to come in an endless run: the prompt cycles, and the P2 scratch
// (a random draw in the demo) sends the next song to the end of the list.
void TickEndlessList(PlayState &play) {
  PlayState &s = play;
  if (!EndlessListShown(play)) return;
  const uint32_t now = timeGetTime();
  if (now - s.endlessPromptTime >= 1500) {
    s.endlessPromptTime = now;
    s.endlessPrompt = (s.endlessPrompt + 1) % 3;
  }
  const bool demo = playModifiers.bytes[kReplayModeByte] == 3;
  const bool move = demo ? GameRandomBelow(300) == 0 : ActionDown(P2Scratch, false);
  if (move) {
    SongHeader moved = endlessList[endlessPosition];
    endlessList.erase(endlessList.begin() + endlessPosition);
    endlessList.push_back(moved);
  }
}

void DrawEndlessList(const PlayState &play) {
  const PlayState &s = play;
  if (!EndlessListShown(play)) return;
  const SongHeader &next = endlessList[endlessPosition];
  if (hwEffects) DarkenRect(400, 300, 640, 410, 128);
  char line[300];
  std::snprintf(line, sizeof line, "[%d] %s", next.playLevel, next.title.data());
  DrawGdiText(415, 390, line, 0xFFFFFF);
  for (int k = 1; k <= 4 && endlessPosition + k < static_cast<int>(endlessList.size()); ++k) {
    DrawGdiText(440, 390 - 20 * k, endlessList[endlessPosition + k].title.data(), 0x9B9B9B);
  }
  DrawGdiText(420, 380, kEndlessPrompts[s.endlessPrompt], 0xFFFFFF);
}
