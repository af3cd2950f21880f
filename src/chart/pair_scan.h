// Finding the filled pairs of a channel line: most pairs of a chart are
// "00", and these look at sixteen pairs a step where the processor has SSE2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pair_scan {

#if defined(__SSE2__)
// Bit j set when pair j of the 8 pairs at p is not "00".
inline uint32_t FilledMask8(const char *p) {
  const __m128i zero = _mm_set1_epi8('0');
  const uint32_t m =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), zero)));
  // Both characters '0': bits 2j and 2j + 1 set.
  const uint32_t empty = m & (m >> 1) & 0x5555u;
  uint32_t filled = ~empty & 0x5555u;
  // Gather the even bits into the low byte.
  filled = (filled | (filled >> 1)) & 0x3333u;
  filled = (filled | (filled >> 2)) & 0x0F0Fu;
  filled = (filled | (filled >> 4)) & 0x00FFu;
  return filled;
}
#endif

// Calls fn(i) for every pair i of `pairs` (whole pairs only) that is not
// "00", in order.
template <typename Fn>
void ForEachFilledPair(std::string_view pairs, Fn &&fn) {
  const size_t n = pairs.size() / 2;
  const char *p = pairs.data();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    uint32_t filled = FilledMask8(p + 2 * i);
    while (filled != 0) {
      fn(i + static_cast<size_t>(__builtin_ctz(filled)));
      filled &= filled - 1;
    }
  }
#endif
  for (; i < n; ++i)
    if (p[2 * i] != '0' || p[2 * i + 1] != '0') fn(i);
}

// How many whole pairs of `pairs` are not "00".
inline size_t FilledPairs(std::string_view pairs) {
  const size_t n = pairs.size() / 2;
  const char *p = pairs.data();
  size_t i = 0, count = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) count += static_cast<size_t>(__builtin_popcount(FilledMask8(p + 2 * i)));
#endif
  for (; i < n; ++i) count += p[2 * i] != '0' || p[2 * i + 1] != '0';
  return count;
}

// How many runs of pairs other than "00" `pairs` holds.
inline size_t FilledRuns(std::string_view pairs) {
  const size_t n = pairs.size() / 2;
  const char *p = pairs.data();
  size_t i = 0, count = 0;
  uint32_t before = 0;  // the pair before is filled
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const uint32_t filled = FilledMask8(p + 2 * i);
    count += static_cast<size_t>(__builtin_popcount(filled & ~((filled << 1) | before)));
    before = filled >> 7 & 1u;
  }
#endif
  for (; i < n; ++i) {
    const uint32_t filled = p[2 * i] != '0' || p[2 * i + 1] != '0';
    count += filled & ~before;
    before = filled;
  }
  return count;
}

}  // namespace pair_scan
