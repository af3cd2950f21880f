// The replay buffer: bytes with one cursor, grown in steps of 10240 bytes.
#include <algorithm>
#include <cstring>
#include <new>

#include "replay/replay.h"

namespace {
constexpr size_t kGrowStep = 10240;
}  // namespace

bool ReplayBuffer::Append(const void *bytes, size_t n) {
  if (cursor + n >= size) {
    // Whole steps past what is needed, and at least double, so a long course
    // does not copy its buffer once per step.
    size_t capacity = (cursor + n) / kGrowStep * kGrowStep + kGrowStep;
    capacity = std::max(capacity, size * 2);
    try {
      storage.resize(capacity);
    } catch (const std::bad_alloc &) {
      return false;
    }
    size = capacity;
  }
  if (n > 0) std::memcpy(storage.data() + cursor, bytes, n);
  cursor += n;
  return true;
}

bool ReplayBuffer::Read(void *destination, size_t n) {
  const size_t left = size - std::min(cursor, size);
  const size_t taken = std::min(n, left);
  if (taken > 0) std::memcpy(destination, storage.data() + cursor, taken);
  cursor = taken == n ? cursor + n : size;
  return taken == n;
}

void ReplayBuffer::Seek(size_t position) { cursor = std::min(position, size); }

void ReplayBuffer::LoadRaw(const uint8_t *bytes, size_t n) {
  storage.assign(bytes, bytes + n);
  size = n;
  cursor = 0;
}

bool ReplayBuffer::LoadCompressed(const uint8_t *bytes, size_t n, ReplayCodec::Progress progress) {
  ReplayCodec codec;
  codec.SetInput(bytes, n);
  codec.progress = progress;
  if (!codec.Decompress()) return false;
  storage = std::move(codec.output);
  size = storage.size();
  cursor = 0;
  return true;
}

bool ReplayBuffer::SaveCompressed(std::string &file, ReplayCodec::Progress progress) const {
  ReplayCodec codec;
  codec.SetInput(storage.data(), std::min(cursor, size));
  codec.progress = progress;
  if (!codec.Compress()) return false;
  const size_t m = codec.output.size();
  try {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(m >> (8 * i)));
    file.append(reinterpret_cast<const char *>(codec.output.data()), m);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void ReplayBuffer::Clear() {
  storage.clear();
  storage.shrink_to_fit();
  size = cursor = 0;
}
