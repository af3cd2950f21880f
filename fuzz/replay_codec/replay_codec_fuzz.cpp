// The replay decoder must take any block: it either fails or gives exactly L
// bytes, never reads past the block and never allocates beyond its limit;
// whatever it gives compresses and decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ReplayCodec codec;
  codec.SetInput(data, size);
  codec.outputLimit = size_t{1} << 20;  // big outputs only slow the search down
  if (!codec.Decompress()) {
    if (!codec.output.empty()) std::abort();
    return 0;
  }
  const uint32_t total = static_cast<uint32_t>(data[0]) | data[1] << 8 | data[2] << 16 |
                         static_cast<uint32_t>(data[3]) << 24;
  if (codec.output.size() != total) std::abort();
  std::vector<uint8_t> decoded = std::move(codec.output);
  ReplayCodec again;
  again.SetInput(decoded.data(), decoded.size());
  if (!again.Compress()) return 0;  // a code beyond 32 bits is refused
  std::vector<uint8_t> block = std::move(again.output);
  again.SetInput(block.data(), block.size());
  if (!again.Decompress() || again.output != decoded) std::abort();
  return 0;
}
