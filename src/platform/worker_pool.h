// Work shared out to threads: jobs 0 to count-1 are started in their order,
// each by the next free thread, and the caller waits for the ones it needs in
// whatever order it likes. A job writes its own result slot; once Done or Wait
// says so, the caller may read it.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // Threads for `jobs` jobs: the machine's cores, at most eight, and no more
  // than there are jobs.
  static int WorkerCount(size_t jobs);
  WorkerPool(size_t count, int workers, std::function<void(size_t)> work);
  // Waits for the jobs under way; those not started are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  // Waits at most `ms` milliseconds for job `k`; true once it is done.
  bool Wait(size_t k, int ms);
  bool Done(size_t k);
  size_t DoneCount();

 private:
  void Run();

  std::function<void(size_t)> work_;
  std::vector<bool> done_;  // under mutex_
  std::mutex mutex_;
  std::condition_variable finished_;
  size_t next_ = 0, doneCount_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
