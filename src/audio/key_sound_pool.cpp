// The key-sound workers: each decode writes its own result.
#include "audio/key_sound_pool.h"

#include <new>

#include "audio/audio.h"
#include "platform/load_budget.h"

KeySoundPool::KeySoundPool(std::vector<std::string> paths, int workers, int64_t budgetLeft)
    : paths_(std::move(paths)),
      sounds_(paths_.size()),
      budgetLeft_(budgetLeft),
      pool_(paths_.size(), workers, [this](size_t k) {
        // The budget the batch started with, for this decode.
        LoadBudgetScope budget(budgetLeft_);
        // Memory that runs out fails this file (listed as failed), never
        // the program: an exception must not leave a worker thread.
        try {
          sounds_[k] = DecodeKeySound(paths_[k]);
        } catch (const std::bad_alloc &) {
          sounds_[k] = nullptr;
        }
      }) {}

std::shared_ptr<const SoundBuffer> KeySoundPool::Take(size_t k) {
  if (k >= sounds_.size() || !pool_.Done(k)) return nullptr;
  return std::move(sounds_[k]);
}
