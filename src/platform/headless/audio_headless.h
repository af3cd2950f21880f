// Controls of the headless sound output, for tests: the output never runs by
// itself; a test pulls mixed frames when it wants to hear them.
#pragma once
#include <cstdint>
#include <vector>

// Mixes `frames` frames now and returns them interleaved as 16-bit samples
// (an 8-bit output is widened). Empty when no output is open.
std::vector<int16_t> HeadlessPullSound(int frames);
// The next SoundOutputOpen behaves as if no sound device existed and gives
// a silent output.
void HeadlessSetNoSoundDevice(bool none);
bool HeadlessSoundOutputOpen();
int HeadlessSoundRate();
int HeadlessSoundChannels();
