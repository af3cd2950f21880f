// The reference beside every frame benchmark: one plain copy of a 640 x 480
// frame, timed in the same run just before and after the benchmark's loop, so
// a frame's cost reads in frame copies from its own line (x_memcpy).
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace frame_reference {

// Microseconds per copy: the median of 11 batches of 10 copies.
inline double MemcpyMicros() {
  static std::vector<uint32_t> from(640 * 480, 0x123456), to(640 * 480);
  using Clock = std::chrono::steady_clock;
  std::vector<double> batches;
  for (int b = 0; b < 11; ++b) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 10; ++k) {
      std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 10);
  }
  std::nth_element(batches.begin(), batches.begin() + 5, batches.end());
  return batches[5];
}

// Times the loop of `state` around `body` and adds the counters memcpy_us
// (the reference) and x_memcpy (one iteration in frame copies).
template <class Body>
void RunAgainstMemcpy(benchmark::State &state, Body &&body) {
  const double before = MemcpyMicros();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const double loop = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  const double reference = (before + MemcpyMicros()) / 2;
  const double perIteration = state.iterations() ? loop / static_cast<double>(state.iterations()) : 0;
  state.counters["memcpy_us"] = reference;
  state.counters["x_memcpy"] = reference > 0 ? perIteration / reference : 0;
}

}  // namespace frame_reference
