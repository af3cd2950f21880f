// RIFF WAVE reader. Chunk sizes come from the file and are never trusted past
// the bytes that are there: a truncated file yields what it holds.
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/wave.h"

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Finds chunk `id` among the chunks in [begin, end); returns its data offset
// and size as declared, or false.
bool FindChunk(const uint8_t *b, size_t begin, size_t end, const char *id, size_t &dataAt, uint32_t &declared) {
  size_t at = begin;
  while (at + 8 <= end) {
    uint32_t size = Le32(b + at + 4);
    if (std::memcmp(b + at, id, 4) == 0) {
      dataAt = at + 8;
      declared = size;
      return true;
    }
    uint64_t next = static_cast<uint64_t>(at) + 8 + size + (size & 1);  // chunks are word aligned
    if (next > end) return false;
    at = static_cast<size_t>(next);
  }
  return false;
}

// The rest of a standard sub-format GUID after its leading tag.
const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

}  // namespace

WaveResult ParseWave(const uint8_t *b, size_t size, SoundBuffer &out, WaveInfo *info) {
  WaveInfo local;
  WaveInfo &wi = info ? *info : local;
  wi = WaveInfo{};
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return WaveResult::NotWave;
  uint64_t riffEnd = 8 + static_cast<uint64_t>(Le32(b + 4));
  size_t end = riffEnd < size ? static_cast<size_t>(riffEnd) : size;

  size_t fmtAt;
  uint32_t fmtSize;
  if (!FindChunk(b, 12, end, "fmt ", fmtAt, fmtSize)) return WaveResult::NotWave;
  if (fmtSize < 16 || fmtAt + 16 > size) return WaveResult::NotWave;
  const uint8_t *f = b + fmtAt;
  wi.formatTag = Le16(f);
  wi.subFormat = wi.formatTag;
  wi.channels = Le16(f + 2);
  wi.rate = static_cast<int>(Le32(f + 4));
  wi.bits = Le16(f + 14);

  // The format record: 16 bytes for PCM, else 18 plus the extra bytes the
  // chunk really holds.
  size_t fmtHave = fmtSize;
  if (fmtAt + fmtHave > size) fmtHave = size - fmtAt;
  uint16_t extra = 0;
  if (wi.formatTag != kTagPcm && fmtHave >= 18) {
    extra = Le16(f + 16);
    if (18u + extra > fmtHave) extra = static_cast<uint16_t>(fmtHave - 18);
  }
  out.formatRecord.assign(f, f + 16);
  if (wi.formatTag != kTagPcm) {
    out.formatRecord.push_back(static_cast<uint8_t>(extra & 0xff));
    out.formatRecord.push_back(static_cast<uint8_t>(extra >> 8));
    out.formatRecord.insert(out.formatRecord.end(), f + 18, f + 18 + extra);
  }
  if (wi.formatTag == kTagExtensible) {
    // cbSize 22: valid bits, channel mask, then the sub-format GUID.
    if (extra >= 22 && std::memcmp(f + 18 + 8, kGuidTail, sizeof kGuidTail) == 0) {
      wi.subFormat = Le16(f + 18 + 6);
    } else {
      wi.subFormat = 0;
    }
  }

  size_t dataAt;
  uint32_t declared;
  if (!FindChunk(b, 12, end, "data", dataAt, declared)) return WaveResult::NotWave;
  wi.declaredBytes = declared;
  size_t present = dataAt <= size ? size - dataAt : 0;
  if (declared < present) present = declared;
  wi.presentBytes = present;

  SampleFormat fmt;
  if (wi.subFormat == kTagPcm && (wi.bits == 8 || wi.bits == 16 || wi.bits == 24 || wi.bits == 32)) {
    fmt = wi.bits == 8 ? SampleFormat::U8
          : wi.bits == 16 ? SampleFormat::S16
          : wi.bits == 24 ? SampleFormat::S24
                          : SampleFormat::S32;
  } else if (wi.subFormat == kTagFloat && wi.bits == 32) {
    fmt = SampleFormat::F32;
  } else {
    return WaveResult::Unsupported;
  }
  if (wi.channels < 1 || wi.channels > 2 || wi.rate < 100 || wi.rate > 200000) return WaveResult::Unsupported;

  out.format = fmt;
  out.channels = wi.channels;
  out.rate = wi.rate;
  size_t block = static_cast<size_t>(out.BlockAlign());
  size_t whole = present / block * block;
  out.data.assign(b + dataAt, b + dataAt + whole);
  return WaveResult::Ok;
}

bool ReadSoundFile(const std::string &path, std::string &out) {
  return ReadWholeFile(path, out, kMaxSoundFileBytes);
}
