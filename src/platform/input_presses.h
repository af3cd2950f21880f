// Presses between two reads of a device: the backends latch every down edge
// that arrives between reads, so a tap shorter than a frame still reads as
// down once, and keep the moment of each item's latest down edge (timeGetTime
// milliseconds) so a press can be judged at its own time, not the frame's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

template <size_t N>
struct PressLatch {
  std::array<uint8_t, N> latched{};
  std::array<uint32_t, N> downAt{};  // latest down edge, kept after reads

  void Down(size_t item, uint32_t ms) {
    if (item >= N) return;
    latched[item] = 1;
    downAt[item] = ms;
  }
  // For every item that went down since the last take sets bit 7 (down) and
  // bit 0 (a new press, even when a release and a press both came between
  // two reads) in `state`.
  template <typename State>
  void TakeInto(State &state) {
    for (size_t i = 0; i < N && i < state.size(); ++i)
      if (latched[i]) state[i] |= kPressedNow;
    latched.fill(0);
  }
  static constexpr uint8_t kPressedNow = 0x81;
  uint32_t DownAt(size_t item) const { return item < N ? downAt[item] : 0; }
  void Clear() {
    latched.fill(0);
    downAt.fill(0);
  }
};
