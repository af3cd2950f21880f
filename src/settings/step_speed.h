// The scroll-speed ladder: 0.2 ... 256 in 21 single-precision steps.
#pragma once

constexpr int kSpeedSteps = 21;
extern const float kSpeedTable[kSpeedSteps];

// The next step up or down from `speed`. A speed on the ladder moves one step
// (the ends stay where they are); a speed off the ladder goes up to 0.5 and
// does not go down. Used by the settings reader to check stored speeds and by
// the play's NOTESPEED keys.
float StepSpeed(float speed, bool up);
