// Taps as a quick finger or a scripted key press makes them: the key down for
// 5 ms and up again while the screen runs at 1,000 frames a second on the
// manual clock (read step 0).
#pragma once
#include <cstdint>
#include <functional>

#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"

// The key goes down `after` ms from now and up 5 ms later; `frames` frames of
// 1 ms each call `frame`.
inline void TapAndRun(int scanCode, uint32_t after, int frames, const std::function<void()> &frame) {
  const uint32_t now = HeadlessClockNow();
  HeadlessScheduleKey(now + after, scanCode, true);
  HeadlessScheduleKey(now + after + 5, scanCode, false);
  for (int i = 0; i < frames; ++i) {
    HeadlessAdvanceClock(1);
    frame();
  }
}
