// Row kernels: a plain loop each (the rule), an SSE2 form for every x86-64
// and an AVX2 form chosen at run time, so the build itself stays portable.
#include "platform/surface_rows.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates the vector kernels and their dispatch together. Without it BestLevel answers 0 and every
// entry point below falls through to its plain loop.
#define KVO_ROWS_X86 1
#endif

namespace {

// One keyed copy as the kernels take it. Pitches count pixels, not bytes, and range is high - low,
// so a job is only valid when low <= high; KeyedCopyRows settles the other case before building
// one.
struct KeyedJob {
  uint32_t *to;
  int32_t toPitch;
  const uint32_t *from;
  int32_t fromPitch, n, rows;
  uint32_t mask, low, range;
};

void KeyedCopyPlain(const KeyedJob &j) {
  for (int32_t y = 0; y < j.rows; ++y) {
    uint32_t *to = j.to + static_cast<ptrdiff_t>(y) * j.toPitch;
    const uint32_t *from = j.from + static_cast<ptrdiff_t>(y) * j.fromPitch;
    for (int32_t i = 0; i < j.n; ++i) {
      const uint32_t p = from[i];
      // One unsigned compare covers both ends of the key, because a value below low wraps to a
      // huge number. With low 0x10 and range 5, 0x12 gives 2 and is skipped, 0x16 gives 6 and is
      // copied, and 0x0F gives 0xFFFFFFFF and is copied. The whole pixel is stored, including bits
      // outside the mask.
      if ((p & j.mask) - j.low > j.range) to[i] = p;
    }
  }
}

void GatherPlain(uint32_t *to, const uint32_t *from, const int32_t *columns, int32_t n) {
  for (int32_t i = 0; i < n; ++i) to[i] = from[columns[i]];
}

// Scales each colour channel by keep / 256, rounding down, and clears the top byte. keep runs from
// 0 (black) to 256 (colour unchanged): a channel of 255 with keep 128 becomes 32640 >> 8 = 127.
void DarkenPlain(uint32_t *row, int32_t n, uint32_t keep) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t p = row[i];
    // Two channels at a time: red and blue, then green.
    const uint32_t rb = (((p & 0xFF00FF) * keep) >> 8) & 0xFF00FF;
    // With keep at most 256 no product reaches its neighbour: blue stays under bit 16 and red
    // within 32 bits. The final mask drops the fraction bits each channel leaves below itself.
    const uint32_t g = (((p & 0x00FF00) * keep) >> 8) & 0x00FF00;
    row[i] = rb | g;
  }
}

#ifdef KVO_ROWS_X86

// Unsigned (bits - low) > range, as a signed compare of values with their
// top bit flipped (SSE2 and AVX2 compare signed words only).
void KeyedCopySse2(const KeyedJob &j) {
  const __m128i m = _mm_set1_epi32(static_cast<int>(j.mask)), l = _mm_set1_epi32(static_cast<int>(j.low));
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  // The limit is flipped once here and the pixel values in the loop, so both sides of the signed
  // compare keep their unsigned order.
  const __m128i r = _mm_set1_epi32(static_cast<int>(j.range ^ 0x80000000u));
  for (int32_t y = 0; y < j.rows; ++y) {
    uint32_t *to = j.to + static_cast<ptrdiff_t>(y) * j.toPitch;
    const uint32_t *from = j.from + static_cast<ptrdiff_t>(y) * j.fromPitch;
    int32_t i = 0;
    for (; i + 4 <= j.n; i += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + i));
      const __m128i v = _mm_xor_si128(_mm_sub_epi32(_mm_and_si128(p, m), l), flip);
      const __m128i keepSource = _mm_cmpgt_epi32(v, r);
      // The mask is all ones or all zeros per pixel, so this picks whole pixels. Keyed ones are
      // stored back with the value just loaded from the destination.
      const __m128i out = _mm_or_si128(_mm_and_si128(keepSource, p), _mm_andnot_si128(keepSource, d));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), out);
    }
    for (; i < j.n; ++i) {
      const uint32_t p = from[i], d = to[i];
      to[i] = (p & j.mask) - j.low > j.range ? p : d;
    }
  }
}

void DarkenSse2(uint32_t *row, int32_t n, uint32_t keep) {
  const __m128i k = _mm_set1_epi16(static_cast<short>(keep)), zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
    // c * keep fits 16 bits (255 * 256); the logical shift keeps it unsigned.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), k), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), k), 8);
    // The packing saturates, but every value is at most 255 after the shift, so nothing is
    // clamped. The mask clears the top byte just as DarkenPlain does.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), _mm_and_si128(_mm_packus_epi16(lo, hi), colour));
  }
  // The last zero to three pixels; both forms give identical results, so the seam doesn't show.
  DarkenPlain(row + i, n - i, keep);
}

__attribute__((target("avx2"))) void KeyedCopyAvx2(const KeyedJob &j) {
  const __m256i m = _mm256_set1_epi32(static_cast<int>(j.mask)), l = _mm256_set1_epi32(static_cast<int>(j.low));
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i r = _mm256_set1_epi32(static_cast<int>(j.range ^ 0x80000000u));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t y = 0; y < j.rows; ++y) {
    uint32_t *to = j.to + static_cast<ptrdiff_t>(y) * j.toPitch;
    const uint32_t *from = j.from + static_cast<ptrdiff_t>(y) * j.fromPitch;
    int32_t i = 0;
    for (; i + 8 <= j.n; i += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to + i));
      const __m256i v = _mm256_xor_si256(_mm256_sub_epi32(_mm256_and_si256(p, m), l), flip);
      // The blend looks only at the top bit of each byte; the compare fills all four bytes of a
      // pixel alike, so pixels are never split.
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i), _mm256_blendv_epi8(d, p, _mm256_cmpgt_epi32(v, r)));
    }
    if (i < j.n) {
      // The last one to seven pixels by masked loads and stores: lanes past
      // the row are neither read nor written.
      const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(j.n - i), lanes);
      // With 3 pixels left, lanes 0, 1 and 2 compare as 3 > lane and are on, the other five off.
      // The store below uses the same mask.
      const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int *>(from + i), tail);
      const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int *>(to + i), tail);
      const __m256i v = _mm256_xor_si256(_mm256_sub_epi32(_mm256_and_si256(p, m), l), flip);
      _mm256_maskstore_epi32(reinterpret_cast<int *>(to + i), tail, _mm256_blendv_epi8(d, p, _mm256_cmpgt_epi32(v, r)));
    }
  }
  // No legacy SSE code may run with the upper halves dirty (a stall each time).
  _mm256_zeroupper();
}

// AVX-512: masked stores write only the source pixels that are not keyed,
// so the destination is never read.
__attribute__((target("avx512f"))) void KeyedCopyAvx512(const KeyedJob &j) {
  const __m512i m = _mm512_set1_epi32(static_cast<int>(j.mask)), l = _mm512_set1_epi32(static_cast<int>(j.low));
  const __m512i flip = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  const __m512i r = _mm512_set1_epi32(static_cast<int>(j.range ^ 0x80000000u));
  for (int32_t y = 0; y < j.rows; ++y) {
    uint32_t *to = j.to + static_cast<ptrdiff_t>(y) * j.toPitch;
    const uint32_t *from = j.from + static_cast<ptrdiff_t>(y) * j.fromPitch;
    int32_t i = 0;
    for (; i + 16 <= j.n; i += 16) {
      const __m512i p = _mm512_loadu_si512(from + i);
      const __m512i v = _mm512_xor_si512(_mm512_sub_epi32(_mm512_and_si512(p, m), l), flip);
      _mm512_mask_storeu_epi32(to + i, _mm512_cmpgt_epi32_mask(v, r), p);
    }
    if (i < j.n) {
      // One bit per remaining pixel: 3 left gives binary 111. The count is 1 to 15 here, so the
      // shift stays in range.
      const __mmask16 tail = static_cast<__mmask16>((1u << (j.n - i)) - 1);
      const __m512i p = _mm512_maskz_loadu_epi32(tail, from + i);
      const __m512i v = _mm512_xor_si512(_mm512_sub_epi32(_mm512_and_si512(p, m), l), flip);
      // The compare is itself limited to the tail, since lanes past the row were loaded as zero
      // and could otherwise pass as unkeyed and be written.
      _mm512_mask_storeu_epi32(to + i, _mm512_mask_cmpgt_epi32_mask(tail, v, r), p);
    }
  }
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void GatherAvx2(uint32_t *to, const uint32_t *from, const int32_t *columns,
                                                int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(columns + i));
    // Scale 4 turns pixel indices into byte offsets. The indices are not checked, so each must
    // name a readable pixel counted from from.
    const __m256i p = _mm256_i32gather_epi32(reinterpret_cast<const int *>(from), c, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i), p);
  }
  for (; i < n; ++i) to[i] = from[columns[i]];
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void DarkenAvx2(uint32_t *row, int32_t n, uint32_t keep) {
  const __m256i k = _mm256_set1_epi16(static_cast<short>(keep)), zero = _mm256_setzero_si256();
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i));
    // The unpacks and the pack work within each 128-bit lane alike, so the
    // pixels come back in their places.
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), k), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), k), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + i), _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour));
  }
  // The same arithmetic as DarkenPlain; a change to one must be made in all the Darken forms, or
  // pixels would differ by position in the row and by processor.
  for (; i < n; ++i) {
    const uint32_t p = row[i];
    row[i] = ((((p & 0xFF00FF) * keep) >> 8) & 0xFF00FF) | ((((p & 0x00FF00) * keep) >> 8) & 0x00FF00);
  }
  _mm256_zeroupper();
}

// Levels are ordered: 0 plain, 1 SSE2, 2 AVX2, 3 AVX-512. Level 3 has its own kernel only for
// keyed copies; GatherRow and DarkenRow use their AVX2 forms there.
int BestLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 3;
  return __builtin_cpu_supports("avx2") ? 2 : 1;
}
#else
int BestLevel() { return 0; }
#endif

// -1 until first asked; a plain word so the blits pay no guard.
std::atomic<int> level{-1};

// Threads that meet here on first use detect the same value, and no other data depends on the
// store, so relaxed order is enough.
int Level() {
  int l = level.load(std::memory_order_relaxed);
  if (l < 0) {
    l = BestLevel();
    level.store(l, std::memory_order_relaxed);
  }
  return l;
}

}  // namespace

int RowKernelLevel() { return Level(); }

// Forces a level for the whole process, clamped to what the processor can run: where the best is
// 2, asking for 3 gives 2 and asking for -1 gives 0.
void SetRowKernelLevel(int wanted) {
  const int best = BestLevel();
  ::level.store(wanted < 0 ? 0 : wanted > best ? best : wanted, std::memory_order_relaxed);
}

void KeyedCopyRows(uint32_t *to, int32_t toPitch, const uint32_t *from, int32_t fromPitch, int32_t n, int32_t rows,
                   uint32_t mask, uint32_t low, uint32_t high) {
  if (n <= 0 || rows <= 0) return;
  // A reversed key matches no pixel, so the rows are copied whole. Going on would wrap high - low:
  // low 5 and high 3 give a range of 0xFFFFFFFE, which would key out nearly everything. Source and
  // destination must not overlap, as memcpy requires.
  if (low > high) {
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(to + static_cast<ptrdiff_t>(y) * toPitch, from + static_cast<ptrdiff_t>(y) * fromPitch,
                  static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  const KeyedJob j{to, toPitch, from, fromPitch, n, rows, mask, low, high - low};
#ifdef KVO_ROWS_X86
  const int l = Level();
  if (l == 3) return KeyedCopyAvx512(j);
  if (l == 2) return KeyedCopyAvx2(j);
  if (l == 1) return KeyedCopySse2(j);
#endif
  KeyedCopyPlain(j);
}

void KeyedCopyRow(uint32_t *to, const uint32_t *from, int32_t n, uint32_t mask, uint32_t low, uint32_t high) {
  // A pitch of 0 is fine because a single row never steps.
  KeyedCopyRows(to, 0, from, 0, n, 1, mask, low, high);
}

void GatherRow(uint32_t *to, const uint32_t *from, const int32_t *columns, int32_t n) {
  if (n <= 0) return;
#ifdef KVO_ROWS_X86
  // SSE2 has no gather instruction, so level 1 uses the plain loop.
  if (Level() >= 2) return GatherAvx2(to, from, columns, n);
#endif
  GatherPlain(to, from, columns, n);
}

void FillRows(uint32_t *to, int32_t pitch, int32_t n, int32_t rows, uint32_t pixel) {
  if (n <= 0 || rows <= 0) return;
  // Whole rows of a surface are one run.
  if (pitch == n) {
    // For surfaces this stays within int32_t: sides are at most 16384, so the product is at most
    // 2^28.
    n *= rows;
    rows = 1;
  }
  // True when all four bytes are equal, as in 0x80808080, which memset can write. 0x00FFFFFF
  // fails, since its low byte repeated gives 0xFFFFFFFF.
  const bool bytesAlike = (pixel & 0xFF) * 0x01010101u == pixel;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t *row = to + static_cast<ptrdiff_t>(y) * pitch;
    if (bytesAlike) {
      std::memset(row, static_cast<int>(pixel & 0xFF), static_cast<size_t>(n) * sizeof(uint32_t));
      continue;
    }
    int32_t i = 0;
#ifdef KVO_ROWS_X86
    // Not governed by Level(): fills use SSE2 on x86 even when level 0 has been set.
    const __m128i p = _mm_set1_epi32(static_cast<int>(pixel));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), p);
#endif
    for (; i < n; ++i) row[i] = pixel;
  }
}

void DarkenRow(uint32_t *row, int32_t n, uint32_t keep) {
  if (n <= 0) return;
#ifdef KVO_ROWS_X86
  const int l = Level();
  if (l >= 2) return DarkenAvx2(row, n, keep);
  if (l == 1) return DarkenSse2(row, n, keep);
#endif
  DarkenPlain(row, n, keep);
}
