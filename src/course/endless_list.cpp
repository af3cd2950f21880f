// The endless list and its shuffle.
#include <utility>

#include "course/course.h"
#include "platform/random.h"


// Tries 2n swaps of random pairs in place, so no chart is lost or repeated; an empty list returns
// first.
void ShuffleEndlessList() {
  int n = static_cast<int>(endlessList.size());
  if (n <= 0) return;
  for (int k = 0; k < 2 * n; ++k) {
    int i = GameRandomBelow(n);
    int j = GameRandomBelow(n);
    if (i != j) std::swap(endlessList[i], endlessList[j]);
  }
}
