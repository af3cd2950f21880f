// The memory a chart's key sounds and pictures may take together, and the
// caps on one decoded sound or picture. Decoders stop at what is left, so a
// file that claims gigabytes fails with its line instead of exhausting memory.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of physical memory (from sysconf); 0 when unknown.
int64_t PhysicalMemoryBytes();
// The budget in bytes; 0 or below means a quarter of physical memory (1 GB
// when that is unknown).
void SetLoadBudget(int64_t bytes);
int64_t LoadBudget();
// Starts a chart's loading: nothing is charged.
void ResetLoadBudget();
// Charges `bytes`; false (and nothing charged) when they do not fit.
bool ChargeLoadBudget(int64_t bytes);
// What is left: on a thread inside a LoadBudgetScope, the scope's figure.
int64_t LoadBudgetLeft();

// A decoding worker's view of the budget: while the scope lives, this thread
// sees `left` bytes left, whatever the game thread charges meanwhile, so each
// decode of a batch stops at the same size however the work is shared out.
class LoadBudgetScope {
 public:
  explicit LoadBudgetScope(int64_t left);
  ~LoadBudgetScope();
  LoadBudgetScope(const LoadBudgetScope &) = delete;
  LoadBudgetScope &operator=(const LoadBudgetScope &) = delete;

 private:
  int64_t saved_;
};

// One decoded sound holds at most ten minutes of audio.
constexpr int kMaxSoundSeconds = 600;
// Largest sound file read whole (ten minutes of 96 kHz 32-bit stereo fits).
constexpr size_t kMaxSoundFileBytes = size_t{512} << 20;
// The decoded bytes one sound may reach at this rate and frame size: ten
// minutes, and at most one byte more than the budget has left (so a sound cut
// by the budget cannot be charged and fails).
int64_t MaxDecodedSoundBytes(int rate, int blockAlign);
