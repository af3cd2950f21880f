// One mutex guards the cursor and the done flags; a job runs without it.
#include "platform/worker_pool.h"

#include <algorithm>
#include <chrono>

// Worker threads claim job indices in rising order until none are left or the destructor asks them
// to stop. A finished job is flagged under the mutex and wakes the waiting callers, so what it
// wrote is visible once its flag reads true. An index past the end counts as done and never
// blocks.
int WorkerPool::WorkerCount(size_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<size_t>({cores, 8, std::max<size_t>(jobs, 1)}));
}

WorkerPool::WorkerPool(size_t count, int workers, std::function<void(size_t)> work)
    : work_(std::move(work)), done_(count, false) {
  if (count == 0) return;
  workers = std::clamp(workers, 1, 8);
  for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Joined after the lock is released: a worker needs the mutex to flag its job before it can
  // leave its loop.
  for (std::thread &t : threads_) t.join();
}

void WorkerPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && next_ < done_.size()) {
    const size_t k = next_++;
    lock.unlock();
    work_(k);
    lock.lock();
    done_[k] = true;
    ++doneCount_;
    finished_.notify_all();
  }
}

bool WorkerPool::Wait(size_t k, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (k >= done_.size()) return true;
  return finished_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done_[k]; });
}

bool WorkerPool::Done(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  return k >= done_.size() || done_[k];
}

size_t WorkerPool::DoneCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return doneCount_;
}
