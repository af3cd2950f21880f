// The replay codec: a run-length pass into 32-bit run symbols, then a static
// Huffman code built for the one block, with its code table stored in the
// block. Ties between equal weights go to the symbol that occurred first.
#include <algorithm>
#include <cstring>
#include <new>
#include <queue>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "replay/replay.h"

namespace {
constexpr uint32_t kMaxRun = 65535;
constexpr uint32_t kProgressMs = 50;
constexpr int32_t kBarWidth = 640;
// Work done between two looks at the clock (a look per symbol would cost
// more than the coding itself).
constexpr size_t kClockStride = 1024;

void PutU32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Draws a progress frame when more than 50 ms passed since the last one.
struct ProgressClock {
  ReplayCodec::Progress draw;
  bool saving;
  uint32_t last;
  ProgressClock(ReplayCodec::Progress d, bool s) : draw(d), saving(s), last(d ? timeGetTime() : 0) {}
  void Tick(int64_t done, int64_t total) {
    if (!draw) return;
    const uint32_t now = timeGetTime();
    if (now - last <= kProgressMs) return;
    last = now;
    draw(saving, total > 0 ? static_cast<int32_t>(kBarWidth * done / total) : 0);
  }
};

// Distinct symbols keyed by value; short runs (most of them) go through a
// flat table by byte and run length.
class SymbolIndex {
 public:
  SymbolIndex() : small_(256 * 256, -1) {}
  // Index of `symbol`, or -1 when new (then `next` is given to it).
  int64_t Find(uint32_t symbol, int64_t next) {
    const uint32_t run = symbol & 0xFFFF;
    if (run < 256) {
      int64_t &slot = small_[(symbol >> 24) * 256 + run];
      if (slot >= 0) return slot;
      slot = next;
      return -1;
    }
    auto [it, added] = large_.try_emplace(symbol, next);
    return added ? -1 : it->second;
  }

 private:
  std::vector<int64_t> small_;
  std::unordered_map<uint32_t, int64_t> large_;
};

// A decoding trie of the stored table: node 0 the root; each node has two
// children and the first table entry whose code ends there.
struct Trie {
  std::vector<std::array<int32_t, 2>> child;
  std::vector<int32_t> entry;
  int32_t Add() {
    child.push_back({-1, -1});
    entry.push_back(-1);
    return static_cast<int32_t>(child.size() - 1);
  }
};

struct TableEntry {
  uint8_t value;
  uint32_t run;
};

// First-level look-up over the next kFastBits bits from the root: an entry
// reached within them (with its code length), the node reached after all of
// them, or a dead end (no entry can ever match).
// When a second code ends within the same bits, the slot gives it too, so
// the common short codes are read two at a time.
constexpr int kFastBits = 11;
// Eight bytes, so the table stays in the nearest cache.
struct FastSlot {
  // With a code: the first entry's run (copied here to save a look-up) and
  // the second's when `both` is above `bits`. Without: the node reached
  // after kFastBits bits, -1 a dead end (NodeOf).
  uint16_t run, secondRun;
  uint8_t value, secondValue;
  uint8_t bits;  // the first code's length, 0 when no code ends within kFastBits
  uint8_t both;  // both codes' lengths together, or `bits` when there is no second
};
static_assert(sizeof(FastSlot) == 8);
int32_t NodeOf(const FastSlot &s) { return static_cast<int32_t>(static_cast<uint32_t>(s.run) | static_cast<uint32_t>(s.secondRun) << 16); }

bool CompressInto(const uint8_t *in, size_t length, std::vector<uint8_t> &out, ReplayCodec::Progress progress) {
  // 1. Runs.
  std::vector<uint32_t> runs;
  runs.reserve(length);
  for (size_t pos = 0; pos < length;) {
    const uint8_t b = in[pos];
    size_t r = 1;
    while (pos + r < length && in[pos + r] == b && r < kMaxRun) ++r;
    runs.push_back(static_cast<uint32_t>(b) << 24 | static_cast<uint32_t>(r));
    pos += r;
  }
  // 2. Distinct symbols in first-occurrence order, with their counts.
  std::vector<uint32_t> symbols;
  std::vector<uint64_t> weights;
  std::vector<uint32_t> runSymbol(runs.size());
  {
    SymbolIndex index;
    for (size_t j = 0; j < runs.size(); ++j) {
      int64_t found = index.Find(runs[j], static_cast<int64_t>(symbols.size()));
      if (found < 0) {
        found = static_cast<int64_t>(symbols.size());
        symbols.push_back(runs[j]);
        weights.push_back(0);
      }
      ++weights[found];
      runSymbol[j] = static_cast<uint32_t>(found);
    }
  }
  const size_t n = symbols.size();
  // 3. Merging: the lightest tree (earliest on equal weights) becomes the
  // first subtree, the next lightest the second; the joined tree keeps the
  // first one's place in the order, so the order key is A's.
  // Nodes 0..n-1 are leaves, the rest joined trees.
  std::vector<uint32_t> parent(n > 0 ? 2 * n - 1 : 0, 0);
  std::vector<uint8_t> branch(parent.size(), 0);
  struct Tree {
    uint64_t weight;
    uint64_t order;
    uint32_t node;
  };
  auto heavier = [](const Tree &a, const Tree &b) {
    return a.weight != b.weight ? a.weight > b.weight : a.order > b.order;
  };
  std::priority_queue<Tree, std::vector<Tree>, decltype(heavier)> trees(heavier);
  for (size_t i = 0; i < n; ++i) trees.push({weights[i], i, static_cast<uint32_t>(i)});
  uint32_t nextNode = static_cast<uint32_t>(n);
  while (trees.size() > 1) {
    const Tree a = trees.top();
    trees.pop();
    const Tree b = trees.top();
    trees.pop();
    parent[a.node] = parent[b.node] = nextNode;
    branch[a.node] = 0;
    branch[b.node] = 1;
    trees.push({a.weight + b.weight, a.order, nextNode});
    ++nextNode;
  }
  // 4. Codes, from the root down (joined nodes were made in order, the root last).
  std::vector<uint8_t> depth(parent.size(), 0);
  std::vector<uint32_t> code(parent.size(), 0);
  if (n > 1) {
    for (size_t node = parent.size() - 1; node-- > 0;) {
      const uint32_t p = parent[node];
      if (depth[p] >= 32) return false;  // a code longer than its 32-bit field
      depth[node] = static_cast<uint8_t>(depth[p] + 1);
      code[node] = code[p] | static_cast<uint32_t>(branch[node]) << depth[p];
    }
  } else if (n == 1) {
    depth[0] = 1;
    code[0] = 0;
  }
  // 5. Header, table, stream.
  out.clear();
  out.reserve(12 + 9 * n + length / 2 + 16);
  PutU32(out, static_cast<uint32_t>(length));
  PutU32(out, 0);  // P, filled in below
  PutU32(out, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t len = depth[i];
    out.push_back(len);
    const int width = len <= 8 ? 1 : len <= 16 ? 2 : 4;
    for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(code[i] >> (8 * k)));
    PutU32(out, symbols[i]);
  }
  const size_t streamStart = out.size();
  ProgressClock clock(progress, true);
  uint64_t acc = 0;
  int bits = 0;
  for (size_t j = 0; j < runs.size(); ++j) {
    if (progress && j % kClockStride == 0) clock.Tick(static_cast<int64_t>(j + 1), static_cast<int64_t>(runs.size()));
    const uint32_t s = runSymbol[j];
    acc |= static_cast<uint64_t>(code[s]) << bits;
    bits += depth[s];
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  const uint32_t packed = static_cast<uint32_t>(out.size() - streamStart);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(packed >> (8 * i));
  return true;
}

bool DecompressInto(const uint8_t *block, size_t size, size_t limit, std::vector<uint8_t> &out,
                    ReplayCodec::Progress progress) {
  if (size < 12) return false;
  const uint32_t total = GetU32(block);
  const uint32_t count = GetU32(block + 8);
  if (total > limit) return false;
  // Each entry takes at least 6 bytes: a count the block cannot hold is damage.
  if (count > (size - 12) / 6) return false;
  std::vector<TableEntry> table;
  table.reserve(count);
  Trie trie;
  trie.Add();
  size_t pos = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 1 > size) return false;
    const uint8_t len = block[pos++];
    const size_t width = len <= 8 ? 1 : len <= 16 ? 2 : 4;
    if (pos + width + 4 > size) return false;
    uint32_t bits = 0;
    for (size_t k = 0; k < width; ++k) bits |= static_cast<uint32_t>(block[pos + k]) << (8 * k);
    pos += width;
    const uint32_t symbol = GetU32(block + pos);
    pos += 4;
    table.push_back({static_cast<uint8_t>(symbol >> 24), symbol & 0xFFFF});
    // An entry of length 0 or above 32, or with bits at or above its length,
    // can never match the code read so far: it stays out of the trie.
    if (len == 0 || len > 32 || (len < 32 && (bits >> len) != 0)) continue;
    int32_t node = 0;
    for (int k = 0; k < len; ++k) {
      const int b = (bits >> k) & 1;
      if (trie.child[node][b] < 0) {
        const int32_t made = trie.Add();
        trie.child[node][b] = made;
      }
      node = trie.child[node][b];
    }
    if (trie.entry[node] < 0) trie.entry[node] = static_cast<int32_t>(i);  // the first entry wins
  }
  const uint8_t *stream = block + pos;
  const uint64_t streamBits = static_cast<uint64_t>(size - pos) * 8;

  // The first level of look-up: walk each kFastBits-bit value from the root,
  // stopping at the first entry as the bit-by-bit scan would. firstCode
  // gives the first code read from bits v (low bit first) within `limit`
  // bits: its entry and length, or 0 and the node reached (-1 a dead end).
  auto firstCode = [&](uint32_t v, int limit, int32_t &entry, int32_t &node) {
    node = 0;
    entry = -1;
    for (int k = 0; k < limit; ++k) {
      node = trie.child[static_cast<size_t>(node)][(v >> k) & 1];
      if (node < 0) return 0;
      if (trie.entry[static_cast<size_t>(node)] >= 0) {
        entry = trie.entry[static_cast<size_t>(node)];
        return k + 1;
      }
    }
    return 0;
  };
  std::vector<FastSlot> fast(size_t{1} << kFastBits);
  for (uint32_t v = 0; v < fast.size(); ++v) {
    FastSlot slot{0, 0, 0, 0, 0, 0};
    int32_t entry, node;
    const int bits = firstCode(v, kFastBits, entry, node);
    slot.run = static_cast<uint16_t>(static_cast<uint32_t>(node));
    slot.secondRun = static_cast<uint16_t>(static_cast<uint32_t>(node) >> 16);
    if (bits > 0) {
      slot.bits = slot.both = static_cast<uint8_t>(bits);
      slot.run = static_cast<uint16_t>(table[static_cast<size_t>(entry)].run);
      slot.value = table[static_cast<size_t>(entry)].value;
      int32_t second, unused;
      const int more = firstCode(v >> bits, kFastBits - bits, second, unused);
      if (more > 0) {
        slot.both = static_cast<uint8_t>(bits + more);
        slot.secondRun = static_cast<uint16_t>(table[static_cast<size_t>(second)].run);
        slot.secondValue = table[static_cast<size_t>(second)].value;
      }
    }
    fast[v] = slot;
  }

  out.clear();
  out.resize(std::min<size_t>(total, size_t{1} << 20));
  uint8_t *to = out.data();
  size_t room = out.size();  // bytes of `out` that may be written
  size_t written = 0;
  ProgressClock clock(progress, false);
  size_t sinceLook = 0;
  // The stream's bits low bit first in a 64-bit word: `held` bits are
  // valid, refilled to at least 56 before each look-up. Past the stream's
  // end bits read as 0; `bitPos` counts the bits taken, and a code that took
  // bits beyond the end fails, as the stream has ended.
  const size_t streamBytes = size - pos;
  uint64_t word = 0;
  int held = 0;
  size_t bytePos = 0;
  uint64_t bitPos = 0;
  // Writes a run; most are short: one 8-byte store, whose bytes past the run
  // the next runs write over.
  auto put = [&](uint32_t run, uint8_t value) {
    const size_t n = std::min<size_t>(run, total - written);
    if (written + n + 8 > room) {
      if (written + n > room) {
        out.resize(std::min<size_t>(total, std::max(out.size() * 2, written + n)));
        to = out.data();
        room = out.size();
      }
      std::memset(to + written, value, n);
    } else if (n <= 8) {
      const uint64_t pattern = value * 0x0101010101010101ull;
      std::memcpy(to + written, &pattern, 8);
    } else {
      std::memset(to + written, value, n);
    }
    written += n;
  };
  while (written < total) {
    if (progress && ++sinceLook >= kClockStride) {
      sinceLook = 0;
      clock.Tick(static_cast<int64_t>(written), total);
    }
    if (bytePos + 8 <= streamBytes) {
      // Whole bytes past `held` are loaded again by the next refill, at the
      // same places: or-ing them twice changes nothing.
      uint64_t w;
      std::memcpy(&w, stream + bytePos, 8);
      word |= w << held;
      bytePos += static_cast<size_t>((63 - held) >> 3);
      held |= 56;
    } else {
      while (held < 56 && bytePos < streamBytes) {
        word |= static_cast<uint64_t>(stream[bytePos++]) << held;
        held += 8;
      }
      if (held < 56) held = 56;  // zeros past the end
    }
    const FastSlot &slot = fast[word & ((1u << kFastBits) - 1)];
    if (slot.bits > 0) {
      // The second code counts only while data is still wanted after the
      // first: its bits may lie past the end of a complete stream.
      const bool second = slot.both > slot.bits &&
                          written + std::min<size_t>(slot.run, total - written) < total;
      const int n = second ? slot.both : slot.bits;
      word >>= n;
      held -= n;
      bitPos += static_cast<uint64_t>(n);
      if (bitPos > streamBits) return false;  // the stream ended early
      put(slot.run, slot.value);
      if (second) put(slot.secondRun, slot.secondValue);
      continue;
    }
    if (NodeOf(slot) < 0) return false;  // no code can match within 32 bits
    word >>= kFastBits;
    held -= kFastBits;
    bitPos += kFastBits;
    // At most 21 more bits: the refill left at least 45 after the first 11.
    int32_t node = NodeOf(slot);
    int32_t entry = -1;
    while (entry < 0) {
      node = trie.child[static_cast<size_t>(node)][word & 1];
      word >>= 1;
      --held;
      ++bitPos;
      if (node < 0) return false;
      entry = trie.entry[static_cast<size_t>(node)];
    }
    if (bitPos > streamBits) return false;
    put(table[static_cast<size_t>(entry)].run, table[static_cast<size_t>(entry)].value);
  }
  out.resize(total);
  return true;
}
}  // namespace

void ReplayCodec::SetInput(const uint8_t *data, size_t length) {
  input = data;
  inputLength = length;
}

bool ReplayCodec::Compress() {
  output.clear();
  try {
    std::vector<uint8_t> block;
    if (!CompressInto(input, inputLength, block, progress)) return false;
    output = std::move(block);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool ReplayCodec::Decompress() {
  output.clear();
  try {
    std::vector<uint8_t> data;
    if (!DecompressInto(input, inputLength, outputLimit, data, progress)) return false;
    output = std::move(data);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}
