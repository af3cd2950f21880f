// Key sounds decoded on worker threads: a chart's files are handed over in
// the order the chart needs them, as many threads as the machine has cores
// (at most eight) take the next one each, and the game thread takes the
// results back in whatever order it likes, waiting for those not done yet.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound.h"

class KeySoundPool {
 public:
  // Threads for `jobs` files: the machine's cores, at most eight, and no more
  // than there are files.
  static int WorkerCount(size_t jobs);
  // Starts decoding `paths` (as DecodeKeySound finds them) in their order on
  // `workers` threads. Every decode stops at `budgetLeft` + 1 bytes, the
  // budget left when the batch started, whatever is charged meanwhile.
  KeySoundPool(std::vector<std::string> paths, int workers, int64_t budgetLeft);
  // Waits for the decodes under way; those not started are dropped.
  ~KeySoundPool();
  KeySoundPool(const KeySoundPool &) = delete;
  KeySoundPool &operator=(const KeySoundPool &) = delete;

  // Waits at most `ms` milliseconds for file `k`; true once it is decoded
  // (or failed).
  bool Wait(size_t k, int ms);
  bool Done(size_t k);
  // The decoded sound of file `k` (null when it failed), once Done; the pool
  // gives it up.
  std::shared_ptr<const SoundBuffer> Take(size_t k);
  // Files decoded (or failed) so far.
  size_t DoneCount();

 private:
  void Run();

  struct Job {
    std::string path;
    std::shared_ptr<const SoundBuffer> sound;
    bool done = false;
  };
  std::vector<Job> jobs_;
  int64_t budgetLeft_;
  std::mutex mutex_;
  std::condition_variable finished_;
  size_t next_ = 0;  // under mutex_
  size_t doneCount_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
