// The replay codec writes its block byte for byte (header, table in
// first-occurrence order with 1/2/4-byte code fields, packed stream), breaks
// weight ties by first occurrence, round-trips any bytes, and refuses
// damaged blocks; its fast decoder gives what the bit-by-bit table scan gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "platform/headless/headless.h"
#include "replay/replay.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes &in) {
  ReplayCodec codec;
  codec.SetInput(in.data(), in.size());
  EXPECT_TRUE(codec.Compress());
  return codec.output;
}

bool Decompress(const Bytes &block, Bytes &out) {
  ReplayCodec codec;
  codec.SetInput(block.data(), block.size());
  bool ok = codec.Decompress();
  out = codec.output;
  return ok;
}

void U32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The decoder as the format describes it: after each bit, the first table
// entry of that length and code; a failure once 32 bits match nothing or the
// stream ends first.
bool ScanDecode(const Bytes &block, Bytes &out) {
  out.clear();
  if (block.size() < 12) return false;
  auto get = [&](size_t p) {
    return static_cast<uint32_t>(block[p]) | block[p + 1] << 8 | block[p + 2] << 16 |
           static_cast<uint32_t>(block[p + 3]) << 24;
  };
  const uint32_t total = get(0), count = get(8);
  struct E {
    uint8_t len;
    uint32_t bits, symbol;
  };
  std::vector<E> table;
  size_t pos = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 1 > block.size()) return false;
    E e{block[pos++], 0, 0};
    size_t w = e.len <= 8 ? 1 : e.len <= 16 ? 2 : 4;
    if (pos + w + 4 > block.size()) return false;
    for (size_t k = 0; k < w; ++k) e.bits |= static_cast<uint32_t>(block[pos + k]) << (8 * k);
    pos += w;
    e.symbol = get(pos);
    pos += 4;
    table.push_back(e);
  }
  uint32_t v = 0;
  int k = 0;
  size_t bit = 0, streamBits = (block.size() - pos) * 8;
  while (out.size() < total) {
    if (bit >= streamBits || k >= 32) return false;
    v |= static_cast<uint32_t>((block[pos + bit / 8] >> (bit % 8)) & 1) << k;
    ++k;
    ++bit;
    for (const E &e : table) {
      if (e.len == k && e.bits == v) {
        for (uint32_t r = 0; r < (e.symbol & 0xFFFF) && out.size() < total; ++r)
          out.push_back(static_cast<uint8_t>(e.symbol >> 24));
        v = 0;
        k = 0;
        break;
      }
    }
  }
  return true;
}

TEST(ReplayCodec, EmptyInputIsTwelveBytes) {
  Bytes block = Compress({});
  EXPECT_EQ(block, Bytes(12, 0));
  Bytes out{1, 2, 3};
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_TRUE(out.empty());
}

TEST(ReplayCodec, OneDistinctSymbolHasCodeZeroOfLengthOne) {
  Bytes block = Compress(Bytes(5, 0x00));
  // L 5, P 1, N 1; entry: length 1, code 0, symbol (0x00 << 24 | 5); stream 0x00.
  Bytes expected{5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0};
  EXPECT_EQ(block, expected);
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, Bytes(5, 0x00));
}

TEST(ReplayCodec, RunsStopAt65535) {
  Bytes block = Compress(Bytes(65536, 0x41));
  Bytes expected;
  U32(expected, 65536);
  U32(expected, 1);
  U32(expected, 2);
  expected.insert(expected.end(), {1, 0});
  U32(expected, 0x4100FFFF);
  expected.insert(expected.end(), {1, 1});
  U32(expected, 0x41000001);
  expected.push_back(0x02);  // code 0 then code 1, from the low bit up
  EXPECT_EQ(block, expected);
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, Bytes(65536, 0x41));
}

// Three symbols of one occurrence each: the two first ones merge first, so
// the order of first occurrence decides the codes.
TEST(ReplayCodec, EqualWeightsGoToTheFirstOccurrence) {
  auto entry = [](Bytes &b, uint8_t code, uint8_t len, uint8_t byte) {
    b.insert(b.end(), {len, code});
    U32(b, static_cast<uint32_t>(byte) << 24 | 1);
  };
  Bytes abc;
  U32(abc, 3);
  U32(abc, 1);
  U32(abc, 3);
  entry(abc, 1, 2, 'A');  // A and B join first (A branch 0); C then joins that tree as its first subtree
  entry(abc, 3, 2, 'B');
  entry(abc, 0, 1, 'C');
  abc.push_back(0b0'11'01);  // A (bits 1,0), B (1,1), C (0)
  EXPECT_EQ(Compress({'A', 'B', 'C'}), abc);

  Bytes cab;
  U32(cab, 3);
  U32(cab, 1);
  U32(cab, 3);
  entry(cab, 1, 2, 'C');
  entry(cab, 3, 2, 'A');
  entry(cab, 0, 1, 'B');
  cab.push_back(0b0'11'01);
  EXPECT_EQ(Compress({'C', 'A', 'B'}), cab);
  Bytes out;
  ASSERT_TRUE(Decompress(abc, out));
  EXPECT_EQ(out, (Bytes{'A', 'B', 'C'}));
  ASSERT_TRUE(Decompress(cab, out));
  EXPECT_EQ(out, (Bytes{'C', 'A', 'B'}));
}

// Eighteen bytes with Fibonacci counts make a chain tree: code lengths 1 to
// 17, so fields of 1, 2 and 4 bytes all occur.
TEST(ReplayCodec, CodeFieldWidthFollowsTheLength) {
  std::vector<int> left(18);
  left[0] = left[1] = 1;
  for (int i = 2; i < 18; ++i) left[i] = left[i - 1] + left[i - 2];
  Bytes in;
  int last = -1;
  for (;;) {
    int pick = -1;
    for (int i = 0; i < 18; ++i)
      if (i != last && left[i] > 0 && (pick < 0 || left[i] > left[pick])) pick = i;
    if (pick < 0) break;
    in.push_back(static_cast<uint8_t>(pick));
    --left[pick];
    last = pick;
  }
  Bytes block = Compress(in);
  ASSERT_GE(block.size(), 12u);
  uint32_t count = block[8];
  ASSERT_EQ(count, 18u);
  std::set<int> lengths;
  size_t pos = 12;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t len = block[pos];
    const size_t width = len <= 8 ? 1 : len <= 16 ? 2 : 4;
    uint32_t bits = 0;
    for (size_t k = 0; k < width; ++k) bits |= static_cast<uint32_t>(block[pos + 1 + k]) << (8 * k);
    EXPECT_EQ(len < 32 ? bits >> len : 0u, 0u) << "code bits above the length";
    lengths.insert(len);
    pos += 1 + width + 4;
  }
  for (int len : {8, 9, 16, 17}) EXPECT_TRUE(lengths.count(len)) << len;
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, in);
}

TEST(ReplayCodec, LastRunBeyondLengthIsCut) {
  Bytes block;
  U32(block, 3);
  U32(block, 1);
  U32(block, 1);
  block.insert(block.end(), {1, 0});
  U32(block, 0x41000005);
  block.push_back(0);
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, Bytes(3, 0x41));
}

TEST(ReplayCodec, DamagedBlocksFail) {
  Bytes five = Compress(Bytes(5, 0x00));
  struct Case {
    const char *what;
    Bytes block;
  };
  std::vector<Case> cases;
  {
    Bytes b = five;
    b[0] = 41;  // the stream's 8 codes give 40 bytes
    cases.push_back({"stream ends early", b});
  }
  {
    Bytes b;
    U32(b, 1);
    U32(b, 5);
    U32(b, 1);
    b.insert(b.end(), {2, 3});  // only code 11 exists
    U32(b, 0x41000001);
    b.insert(b.end(), 5, 0x00);
    cases.push_back({"33 bits without a match", b});
  }
  cases.push_back({"short header", Bytes(11, 0)});
  {
    Bytes b = five;
    b.resize(16);  // the entry is cut
    cases.push_back({"table cut", b});
  }
  {
    Bytes b = five;
    b[8] = 0xFF, b[9] = 0xFF, b[10] = 0xFF, b[11] = 0x7F;  // more entries than bytes
    cases.push_back({"huge entry count", b});
  }
  {
    Bytes b = five;
    b[0] = 0xFF, b[1] = 0xFF, b[2] = 0xFF, b[3] = 0xFF;  // beyond the data limit
    cases.push_back({"huge length", b});
  }
  for (const Case &c : cases) {
    Bytes out;
    EXPECT_FALSE(Decompress(c.block, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(ReplayCodec, RandomDataRoundTrips) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    const size_t size = rng() % (trial < 30 ? 3000 : 300000);
    const int alphabet = 1 + static_cast<int>(rng() % 256);
    const int runChance = static_cast<int>(rng() % 100);
    Bytes in;
    while (in.size() < size) {
      uint8_t b = static_cast<uint8_t>(rng() % alphabet);
      size_t run = static_cast<int>(rng() % 100) < runChance ? 1 + rng() % 70000 : 1;
      in.insert(in.end(), std::min(run, size - in.size()), b);
    }
    Bytes block = Compress(in);
    Bytes out;
    ASSERT_TRUE(Decompress(block, out)) << trial;
    ASSERT_EQ(out, in) << trial;
    uint32_t packed = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
    size_t tableSize = block.size() - 12 - packed;
    EXPECT_LE(tableSize, 9u * (block[8] | block[9] << 8 | block[10] << 16));
  }
}

// Mutated blocks, including tables whose codes are not prefix-free: the fast
// decoder and the plain scan agree on success and on every byte.
TEST(ReplayCodec, FastDecoderMatchesTheTableScan) {
  std::mt19937 rng(11);
  int decoded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes in(rng() % 200);
    for (uint8_t &b : in) b = static_cast<uint8_t>(rng() % 6);
    Bytes block = Compress(in);
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      size_t at = rng() % block.size();
      if (at >= 1 && at < 4) continue;  // L stays below 256: the scan writes every byte
      block[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    if (rng() % 4 == 0) block.resize(block.size() - rng() % (block.size() - 11));
    Bytes fast, scan;
    const bool fastOk = Decompress(block, fast);
    const bool scanOk = ScanDecode(block, scan);
    ASSERT_EQ(fastOk, scanOk) << trial;
    if (fastOk) {
      ASSERT_EQ(fast, scan) << trial;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 300);  // damaged blocks that still decode are compared too
}

// Byte counts that follow the Fibonacci numbers give the deepest codes a
// block of this size can have (beyond the decoder's first look-up level),
// and codes read two to a look-up end exactly at the stream's end: cut or
// mutated, such blocks decode as the plain scan decodes them.
TEST(ReplayCodec, FastDecoderMatchesTheTableScanOnDeepCodes) {
  std::mt19937 rng(5);
  Bytes in;
  for (uint32_t value = 0, a = 1, b = 1; value < 18; ++value, b += a, a = b - a)
    in.insert(in.end(), a, static_cast<uint8_t>(2 * value));
  std::shuffle(in.begin(), in.end(), rng);
  const Bytes whole = Compress(in);
  int longest = 0;
  for (size_t pos = 12, n = 0; n < whole[8]; ++n) {
    const int len = whole[pos];
    longest = std::max(longest, len);
    pos += 1 + (len <= 8 ? 1 : len <= 16 ? 2 : 4) + 4;
  }
  ASSERT_GT(longest, 11);  // longer than the decoder's first look-up of 11 bits
  int decoded = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Bytes block = whole;
    if (trial > 0) {
      const size_t at = 12 + rng() % (block.size() - 12);
      block[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (trial % 3 == 0) block.resize(block.size() - rng() % 16);
    }
    Bytes fast, scan;
    const bool fastOk = Decompress(block, fast);
    ASSERT_EQ(fastOk, ScanDecode(block, scan)) << trial;
    if (fastOk) {
      ASSERT_EQ(fast, scan) << trial;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 0);
  Bytes out;
  ASSERT_TRUE(Decompress(whole, out));
  EXPECT_EQ(out, in);
}

TEST(ReplayCodec, ProgressIsDrawnEvery50MsAndNotForShortWork) {
  static std::vector<std::pair<bool, int32_t>> frames;
  auto record = [](bool saving, int32_t width) { frames.push_back({saving, width}); };
  HeadlessSetClock(1000);
  Bytes small(1000, 7);
  ReplayCodec codec;
  codec.SetInput(small.data(), small.size());
  codec.progress = record;
  ASSERT_TRUE(codec.Compress());
  EXPECT_TRUE(frames.empty());

  std::mt19937 rng(3);
  Bytes big(400000);
  for (uint8_t &b : big) b = static_cast<uint8_t>(rng());
  HeadlessSetClockReadStep(20);
  codec.SetInput(big.data(), big.size());
  ASSERT_TRUE(codec.Compress());
  ASSERT_GT(frames.size(), 2u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i].first);
    EXPECT_LE(frames[i].second, 640);
    if (i > 0) {
      EXPECT_GE(frames[i].second, frames[i - 1].second);
    }
  }
  Bytes block = codec.output;
  frames.clear();
  codec.SetInput(block.data(), block.size());
  ASSERT_TRUE(codec.Decompress());
  EXPECT_EQ(codec.output, big);
  ASSERT_GT(frames.size(), 2u);
  EXPECT_FALSE(frames.back().first);
  HeadlessSetClockReadStep(0);
}

}  // namespace
