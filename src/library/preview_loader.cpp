// The preview's decoding thread. Requests and results pass through two
// queues under one mutex that is held only to push or pop, so the game thread
// never waits for a decode. Results of a preview that was stopped meanwhile
// are dropped: the slots stay as play found them and play loads them itself.
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/audio.h"
#include "library/preview_loader.h"
#include "library/song_select.h"

namespace {

struct Job {
  int slot;
  std::string path;
  uint64_t generation;
  std::shared_ptr<const SoundBuffer> sound;
};

struct Loader {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> requests, results;
  bool busy = false, stopping = false;
  uint64_t generation = 0;
  std::thread worker;
  std::array<bool, kKeySoundSlots> pending{};  // game thread only

  ~Loader() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      requests.clear();
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
    results.clear();
    pending.fill(false);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !requests.empty(); });
      if (stopping) return;
      Job job = std::move(requests.front());
      requests.pop_front();
      busy = true;
      lock.unlock();
      job.sound = DecodeKeySound(job.path);
      lock.lock();
      busy = false;
      if (job.generation == generation) results.push_back(std::move(job));
      if (requests.empty()) idle.notify_all();
    }
  }
};

Loader loader;

}  // namespace

bool RequestPreviewSound(int slot, std::string path) {
  if (slot < 0 || slot >= kKeySoundSlots || loader.pending[slot]) return false;
  loader.pending[slot] = true;
  {
    std::lock_guard<std::mutex> lock(loader.mutex);
    if (!loader.worker.joinable()) loader.worker = std::thread([] { loader.Run(); });
    loader.requests.push_back({slot, std::move(path), loader.generation, nullptr});
  }
  loader.wake.notify_one();
  return true;
}

bool PreviewSoundPending(int slot) { return slot >= 0 && slot < kKeySoundSlots && loader.pending[slot]; }

void CollectPreviewSounds() {
  std::deque<Job> done;
  {
    std::lock_guard<std::mutex> lock(loader.mutex);
    done.swap(loader.results);
  }
  for (Job &job : done) {
    if (job.generation != loader.generation) continue;
    loader.pending[job.slot] = false;
    // Loaded by someone else meanwhile: theirs stays.
    const uint8_t status = soundSlots[job.slot].status;
    if (status != kSlotEmpty && status != kSlotKept) continue;
    InstallSound(job.slot, job.path, std::move(job.sound));
  }
}

void PreviewStop() {
  {
    std::lock_guard<std::mutex> lock(loader.mutex);
    ++loader.generation;
    loader.requests.clear();
    loader.results.clear();
  }
  loader.pending.fill(false);
}

void PreviewFinishLoads() {
  {
    std::unique_lock<std::mutex> lock(loader.mutex);
    loader.idle.wait(lock, [] { return loader.requests.empty() && !loader.busy; });
  }
  CollectPreviewSounds();
}

void StopPreviewWorker() { loader.Stop(); }
