// The chart loading budget: one counter, charged by the game thread; decoding
// workers read their own figure.
#include "platform/load_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// The program's budget: the setting and what the game thread charged so far.
struct LoadBudgetAccount {
  int64_t budgetSetting = 0;
  std::atomic<int64_t> charged{0};
};

LoadBudgetAccount budget;
thread_local int64_t scopedLeft = -1;  // a worker's figure; -1 none

}  // namespace

int64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

void SetLoadBudget(int64_t bytes) { budget.budgetSetting = bytes; }

int64_t LoadBudget() {
  if (budget.budgetSetting > 0) return budget.budgetSetting;
  const int64_t physical = PhysicalMemoryBytes();
  return physical > 0 ? physical / 4 : int64_t{1} << 30;
}

void ResetLoadBudget() { budget.charged.store(0); }

bool ChargeLoadBudget(int64_t bytes) {
  if (bytes < 0 || bytes > std::max<int64_t>(0, LoadBudget() - budget.charged.load())) return false;
  budget.charged.fetch_add(bytes);
  return true;
}

int64_t LoadBudgetLeft() {
  if (scopedLeft >= 0) return scopedLeft;
  return std::max<int64_t>(0, LoadBudget() - budget.charged.load());
}

LoadBudgetScope::LoadBudgetScope(int64_t left) : saved_(scopedLeft) { scopedLeft = std::max<int64_t>(0, left); }

LoadBudgetScope::~LoadBudgetScope() { scopedLeft = saved_; }

int64_t MaxDecodedSoundBytes(int rate, int blockAlign) {
  const int64_t tenMinutes = static_cast<int64_t>(std::clamp(rate, 1, 1000000)) * kMaxSoundSeconds *
                             std::clamp(blockAlign, 1, 64);
  return std::min(tenMinutes, LoadBudgetLeft() + 1);
}
