// Key sounds decoded on worker threads: a chart's files are handed over in
// the order the chart needs them, as many threads as the machine has cores
// (at most eight) take the next one each, and the game thread takes the
// results back in whatever order it likes, waiting for those not done yet.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/worker_pool.h"

class KeySoundPool {
 public:
  static int WorkerCount(size_t jobs) { return WorkerPool::WorkerCount(jobs); }
  // Starts decoding `paths` (as DecodeKeySound finds them) in their order on
  // `workers` threads. Every decode stops at `budgetLeft` + 1 bytes, the
  // budget left when the batch started, whatever is charged meanwhile.
  KeySoundPool(std::vector<std::string> paths, int workers, int64_t budgetLeft);

  // Waits at most `ms` milliseconds for file `k`; true once it is decoded
  // (or failed).
  bool Wait(size_t k, int ms) { return pool_.Wait(k, ms); }
  bool Done(size_t k) { return pool_.Done(k); }
  // The decoded sound of file `k` (null when it failed), once Done; the pool
  // gives it up.
  std::shared_ptr<const SoundBuffer> Take(size_t k);
  // Files decoded (or failed) so far.
  size_t DoneCount() { return pool_.DoneCount(); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::shared_ptr<const SoundBuffer>> sounds_;
  int64_t budgetLeft_;
  WorkerPool pool_;  // last: its threads end before the results go
};
