// Two independent linear-congruential generators with 31-bit results.
#include "platform/random.h"

namespace {
uint32_t gameState = 1;
uint32_t cosmeticState = 1;

// One step of the state: x -> kMul x + kAdd.
constexpr uint32_t kMul = 1103515245u, kAdd = 12345u;

uint32_t Step(uint32_t &state) {
  // A tempered LCG: cheap, and the shifts hide the weak low bits.
  state = state * kMul + kAdd;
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
void SkipGameRandom(uint64_t count) {
  // `count` steps compose to one map of the same form, built from the maps
  // of 1, 2, 4 ... steps.
  uint32_t mul = 1, add = 0;  // the composed map so far
  uint32_t stepMul = kMul, stepAdd = kAdd;
  for (; count != 0; count >>= 1) {
    if (count & 1) {
      mul *= stepMul;
      add = add * stepMul + stepAdd;
    }
    stepAdd = stepAdd * stepMul + stepAdd;
    stepMul *= stepMul;
  }
  gameState = gameState * mul + add;
}
void SeedCosmeticRandom(uint32_t seed) { cosmeticState = seed; }
uint32_t CosmeticRandom() { return Step(cosmeticState); }
