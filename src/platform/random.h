// Random numbers. The game generator drives everything that changes play
// (lane shuffles, #RANDOM, the endless order) and is seeded at boot or by a
// test; the cosmetic generator drives wipes and previews so that seeded runs
// repeat exactly whatever the screens draw.
#pragma once
#include <cstdint>

void SeedGameRandom(uint32_t seed);
uint32_t GameRandom();             // 0 .. 2^31-1
int GameRandomBelow(int n);        // 0 .. n-1 for n > 0
// Moves the game generator on as `count` draws would, in a few steps.
void SkipGameRandom(uint64_t count);
void SeedCosmeticRandom(uint32_t seed);
uint32_t CosmeticRandom();
