// Row kernels behind the surface blits: keyed copies, stretched-row gathers
// and darkening, written wide (SSE2 always on x86-64, AVX2 and AVX-512 where
// the processor has them). Each gives exactly the pixels of its plain
// per-pixel loop.
#pragma once
#include <cstdint>

// to[i] = from[i], except where (from[i] & mask) lies in [low, high]: there
// to[i] is left. low > high keys nothing. The rows must not overlap.
void KeyedCopyRow(uint32_t *to, const uint32_t *from, int32_t n, uint32_t mask, uint32_t low, uint32_t high);
// The same over `rows` rows, each `pitch` pixels after the one before.
void KeyedCopyRows(uint32_t *to, int32_t toPitch, const uint32_t *from, int32_t fromPitch, int32_t n, int32_t rows,
                   uint32_t mask, uint32_t low, uint32_t high);

// to[i] = from[columns[i]] for i in [0, n).
void GatherRow(uint32_t *to, const uint32_t *from, const int32_t *columns, int32_t n);

// Sets `rows` rows of n pixels, each `pitch` after the one before, to pixel.
void FillRows(uint32_t *to, int32_t pitch, int32_t n, int32_t rows, uint32_t pixel);

// Each colour channel c of row[0, n) becomes (c * keep) >> 8 (keep in
// [0, 256]); the top byte becomes 0.
void DarkenRow(uint32_t *row, int32_t n, uint32_t keep);

// Which kernels run: 3 AVX-512 (keyed copies; AVX2 for the rest), 2 AVX2,
// 1 SSE2, 0 plain loops. Tests set it to compare
// the paths; the default is the widest the processor has.
int RowKernelLevel();
void SetRowKernelLevel(int level);
