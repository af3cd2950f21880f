// The key-sound workers: one mutex guards the job list's cursor and the done
// flags; a decode runs without it.
#include "audio/key_sound_pool.h"

#include <algorithm>
#include <chrono>

#include "audio/audio.h"
#include "platform/load_budget.h"

int KeySoundPool::WorkerCount(size_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<size_t>({cores, 8, std::max<size_t>(jobs, 1)}));
}

KeySoundPool::KeySoundPool(std::vector<std::string> paths, int workers, int64_t budgetLeft)
    : budgetLeft_(budgetLeft) {
  jobs_.resize(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) jobs_[k].path = std::move(paths[k]);
  workers = std::clamp(workers, 1, 8);
  if (jobs_.empty()) return;
  for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { Run(); });
}

KeySoundPool::~KeySoundPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::thread &t : threads_) t.join();
}

void KeySoundPool::Run() {
  // The budget the batch started with, for every decode on this thread.
  LoadBudgetScope budget(budgetLeft_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && next_ < jobs_.size()) {
    Job &job = jobs_[next_++];
    lock.unlock();
    std::shared_ptr<const SoundBuffer> sound = DecodeKeySound(job.path);
    lock.lock();
    job.sound = std::move(sound);
    job.done = true;
    ++doneCount_;
    finished_.notify_all();
  }
}

bool KeySoundPool::Wait(size_t k, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (k >= jobs_.size()) return true;
  return finished_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return jobs_[k].done; });
}

bool KeySoundPool::Done(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  return k >= jobs_.size() || jobs_[k].done;
}

std::shared_ptr<const SoundBuffer> KeySoundPool::Take(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (k >= jobs_.size() || !jobs_[k].done) return nullptr;
  return std::move(jobs_[k].sound);
}

size_t KeySoundPool::DoneCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return doneCount_;
}
