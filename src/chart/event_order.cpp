// A bottom-up merge sort: runs of 32 by insertion, then merges that first
// skip what already stands in place and, when neither run fits the buffer,
// split both runs and rotate the middle pieces (the merge without a buffer).
// Its comparisons tell a fuzzer nothing about the chart, and traced they took
// a fifth of a fuzz run: the sort is built untraced.
#include "chart/event_order.h"

#include <algorithm>
#include <memory>

#if defined(__clang__)
#define KVO_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define KVO_UNTRACED
#endif

namespace event_order {
namespace {

using It = ChartEvent *;
constexpr auto kBefore = [](const ChartEvent &a, const ChartEvent &b) { return Before(a, b); };
constexpr size_t kRun = 32;

KVO_UNTRACED void InsertionSort(It first, It last) {
  for (It i = first + 1; i < last; ++i) {
    if (!Before(*i, *(i - 1))) continue;
    const ChartEvent v = *i;
    It j = i;
    do {
      *j = *(j - 1);
      --j;
    } while (j > first && Before(v, *(j - 1)));
    *j = v;
  }
}

// Merges the sorted runs [first, mid) and [mid, last); on equal keys the
// first run's events come first.
KVO_UNTRACED void Merge(It first, It mid, It last, It buffer, size_t capacity) {
  for (;;) {
    if (first == mid || mid == last) return;
    // The first run's head up to the second's smallest, and the second run's
    // tail from the first's largest, are already in place.
    first = std::upper_bound(first, mid, *mid, kBefore);
    if (first == mid) return;
    last = std::lower_bound(mid, last, *(mid - 1), kBefore);
    const size_t len1 = static_cast<size_t>(mid - first), len2 = static_cast<size_t>(last - mid);
    if (len1 <= len2 && len1 <= capacity) {
      const It end = std::copy(first, mid, buffer);
      It a = buffer, b = mid, out = first;
      while (a < end && b < last) *out++ = Before(*b, *a) ? *b++ : *a++;
      std::copy(a, end, out);
      return;
    }
    if (len2 <= capacity) {
      It b = std::copy(mid, last, buffer);
      It a = mid, out = last;
      while (a > first && b > buffer) {
        if (Before(*(b - 1), *(a - 1)))
          *--out = *--a;
        else
          *--out = *--b;
      }
      std::copy_backward(buffer, b, out);
      return;
    }
    It cut1, cut2;
    if (len1 > len2) {
      cut1 = first + len1 / 2;
      cut2 = std::lower_bound(mid, last, *cut1, kBefore);
    } else {
      cut2 = mid + len2 / 2;
      cut1 = std::upper_bound(first, mid, *cut2, kBefore);
    }
    const It newMid = std::rotate(cut1, mid, cut2);
    Merge(first, cut1, newMid, buffer, capacity);
    first = newMid;
    mid = cut2;
  }
}

}  // namespace

KVO_UNTRACED void Sort(std::vector<ChartEvent> &events) {
  const size_t n = events.size();
  if (n < 2) return;
  const It base = events.data();
  for (size_t i = 0; i < n; i += kRun) InsertionSort(base + i, base + std::min(n, i + kRun));
  if (n <= kRun) return;
  // The shorter run of a merge holds at most half the list; the buffer is
  // left unset, as every event is copied in before it is read.
  const size_t capacity = std::min(n / 2 + 1, kBufferEvents);
  const std::unique_ptr<ChartEvent[]> buffer(new ChartEvent[capacity]);
  for (size_t width = kRun; width < n; width *= 2)
    for (size_t lo = 0; lo + width < n; lo += 2 * width)
      Merge(base + lo, base + lo + width, base + std::min(n, lo + 2 * width), buffer.get(), capacity);
}

}  // namespace event_order
