// The scroll-speed ladder.
#include "settings/step_speed.h"

// Ascending steps; StepSpeed finds a speed here and returns its neighbour by index.
const float kSpeedTable[kSpeedSteps] = {0.2f, 0.5f, 0.7f, 1.0f, 1.2f, 1.5f, 2.0f,  2.5f,  3.0f,  4.0f, 5.0f,
                                        6.0f, 8.0f, 12.f, 16.f, 24.f, 32.f, 64.0f, 96.0f, 128.f, 256.f};

float StepSpeed(float speed, bool up) {
  for (int i = 0; i < kSpeedSteps; ++i) {
    // Exact float match: 1.1 is off the ladder, so up gives 0.5 and down leaves 1.1.
    if (kSpeedTable[i] != speed) continue;
    if (up) return kSpeedTable[i + 1 < kSpeedSteps ? i + 1 : i];
    return kSpeedTable[i > 0 ? i - 1 : 0];
  }
  return up ? 0.5f : speed;
}
