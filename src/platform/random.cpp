// Two independent linear-congruential generators with 31-bit results.
#include "platform/random.h"

namespace {
uint32_t gameState = 1;
uint32_t cosmeticState = 1;

uint32_t Step(uint32_t &state) {
  // A tempered LCG: cheap, and the shifts hide the weak low bits.
  state = state * 1103515245u + 12345u;
  uint32_t x = state;
  x ^= x >> 15;
  x *= 0x2c1b3c6du;
  x ^= x >> 12;
  return x & 0x7fffffffu;
}
}  // namespace

void SeedGameRandom(uint32_t seed) { gameState = seed; }
uint32_t GameRandom() { return Step(gameState); }
int GameRandomBelow(int n) { return n > 0 ? static_cast<int>(GameRandom() % static_cast<uint32_t>(n)) : 0; }
void SeedCosmeticRandom(uint32_t seed) { cosmeticState = seed; }
uint32_t CosmeticRandom() { return Step(cosmeticState); }
