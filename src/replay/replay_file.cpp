// Replay files: their names, the single-chart and course forms around the
// compressed block, the summary tail at the end, and the slot lines of the
// select screens.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

#include "platform/files.h"
#include "platform/program.h"
#include "platform/text_codec.h"
#include "replay/replay.h"

namespace {
constexpr std::string_view kSingleMagic = "replay_kvo";
constexpr std::string_view kOldSingleMagic = "kvo_replay";
constexpr std::string_view kCourseMagic = "csr_replay";
constexpr size_t kMagicBytes = 10;
constexpr size_t kBlockStart = 11;  // after the magic and 0x1A

uint32_t Mix(uint32_t h, uint32_t v) {
  h ^= v;
  h *= 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return h;
}
constexpr uint32_t kSeedTailRanked = 0x72703531u, kSeedTailUnranked = 0x72703532u;

uint32_t TailCheck(uint32_t seed, const ReplayTail &t) {
  uint32_t h = Mix(seed, t.keyStyle);
  for (int32_t v : {t.raw[0], t.raw[1], t.maxRaw[0], t.maxRaw[1]}) h = Mix(h, static_cast<uint32_t>(v));
  return h;
}

void PutU32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The compressed block after the magic: its bytes, with the tail still
// behind it. 0 when the length runs past the file.
bool BlockOf(std::string_view bytes, const uint8_t *&block, size_t &length) {
  if (bytes.size() < kBlockStart + 4 + kReplayTailBytes) return false;
  const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
  const uint32_t m = GetU32(p + kBlockStart);
  if (m > bytes.size() - kBlockStart - 4 - kReplayTailBytes) return false;
  block = p + kBlockStart + 4;
  length = m;
  return true;
}
}  // namespace

std::string ReplayPath(std::string_view source, int slot) {
  const size_t dot = source.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string_view ext = source.substr(dot + 1);
  const char *replayExt = nullptr;
  if (SameNoCase(ext, "BMS")) replayExt = ".RRS";
  else if (SameNoCase(ext, "BME")) replayExt = ".RRE";
  else if (SameNoCase(ext, "BML")) replayExt = ".RRL";
  else if (SameNoCase(ext, "BMSON")) replayExt = ".RRB";
  else if (SameNoCase(ext, "RCR")) replayExt = ".RRR";
  // Another extension has no replay: the bare stem could name another file.
  if (!replayExt) return "";
  std::string path(source.substr(0, dot));
  if (slot != 0) path += "[" + std::to_string(slot) + "]";
  path += replayExt;
  if (options.scoreFolder == 1) {
    const size_t slash = path.rfind('/');
    path = scoreFolder + path.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  return path;
}

void WriteReplayTail(std::string &file, const PlayStats &stats, bool unranked) {
  ReplayTail t{};
  t.keyStyle = static_cast<uint8_t>(options.keyStyle);
  t.raw = {stats[kStatRaw], stats[kStatRaw + 1]};
  t.maxRaw = {stats[kStatMaxRaw], stats[kStatMaxRaw + 1]};
  file += "rp5";
  file.push_back(static_cast<char>(t.keyStyle));
  for (int32_t v : {t.raw[0], t.raw[1], t.maxRaw[0], t.maxRaw[1], stats[kStatScoreBase]})
    PutU32(file, static_cast<uint32_t>(v));
  for (int i = 0; i < 12; ++i) PutU32(file, static_cast<uint32_t>(stats[kStatCount + i]));
  PutU32(file, TailCheck(unranked ? kSeedTailUnranked : kSeedTailRanked, t));
}

bool ReadReplayTail(const uint8_t *bytes, size_t n, ReplayTail &t, bool *unranked) {
  if (n < kReplayTailBytes) return false;
  const uint8_t *p = bytes + n - kReplayTailBytes;
  if (std::memcmp(p, "rp5", 3) != 0) return false;
  t.keyStyle = p[3];
  t.raw = {static_cast<int32_t>(GetU32(p + 4)), static_cast<int32_t>(GetU32(p + 8))};
  t.maxRaw = {static_cast<int32_t>(GetU32(p + 12)), static_cast<int32_t>(GetU32(p + 16))};
  t.scoreBase = static_cast<int32_t>(GetU32(p + 20));
  for (int i = 0; i < 12; ++i) t.counts[i] = static_cast<int32_t>(GetU32(p + 24 + 4 * i));
  const uint32_t check = GetU32(p + 72);
  const bool ranked = check == TailCheck(kSeedTailRanked, t);
  if (!ranked && check != TailCheck(kSeedTailUnranked, t)) return false;
  if (unranked) *unranked = !ranked;
  return true;
}

int32_t ReplayTailScore(const ReplayTail &t) {
  if (t.maxRaw[0] == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(t.raw[0]) * t.scoreBase / t.maxRaw[0]);
}

bool BuildSingleReplayFile(std::string &file, const Chart &chart, uint32_t fingerprint, const OptionBlock &block,
                           const PlayModifiers &modifiers, const std::vector<InputEvent> &inputs,
                           const PlayStats &stats, int32_t judgeOffsetMs) {
  file.clear();
  ReplayBuffer buffer;
  if (!AppendChartRecord(buffer, chart, fingerprint, block, modifiers, inputs, judgeOffsetMs)) return false;
  try {
    file.append(kSingleMagic);
    file.push_back('\x1A');
    // A block that cannot be made leaves no file to write: one without it
    // would never read back, and would replace a good replay.
    if (!buffer.SaveCompressed(file, DrawReplayProgress)) return false;
    WriteReplayTail(file, stats, false);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool BuildCourseReplayFile(std::string &file, const ReplayBuffer &courseData, const PlayStats &stats, bool unranked) {
  file.clear();
  try {
    file.append(kCourseMagic);
    file.push_back('\x1A');
    if (!courseData.SaveCompressed(file, DrawReplayProgress)) return false;
    WriteReplayTail(file, stats, unranked);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool LoadSingleReplayFile(std::string_view bytes, ReplayBuffer &buffer) {
  if (bytes.size() < kMagicBytes) return false;
  const std::string_view magic = bytes.substr(0, kMagicBytes);
  try {
    if (magic == kOldSingleMagic) {
      if (bytes.size() < kBlockStart) return false;
      buffer.LoadRaw(reinterpret_cast<const uint8_t *>(bytes.data()) + kBlockStart, bytes.size() - kBlockStart);
      return true;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (magic != kSingleMagic) return false;
  const uint8_t *block;
  size_t length;
  return BlockOf(bytes, block, length) && buffer.LoadCompressed(block, length, DrawReplayProgress);
}

bool LoadCourseReplayFile(std::string_view bytes, ReplayBuffer &buffer) {
  if (bytes.size() < kMagicBytes || bytes.substr(0, kMagicBytes) != kCourseMagic) return false;
  const uint8_t *block;
  size_t length;
  return BlockOf(bytes, block, length) && buffer.LoadCompressed(block, length, DrawReplayProgress);
}

std::string ReplaySlotLine(std::string_view source, int slot) {
  char line[80];
  const std::string path = ReplayPath(source, slot);
  std::error_code error;
  const auto written = path.empty() ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
  // A FIFO or device in a slot's name is refused at once, never waited on.
  const int fd = path.empty() || error ? -1 : OpenRegularFile(path);
  if (fd < 0) {
    std::snprintf(line, sizeof line, "%d          -BLANK-", slot);
    return line;
  }
  const std::time_t when =
      std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&when, &local);
  int used = std::snprintf(line, sizeof line, "%d %.2d.%.2d %.2d:%.2d", slot, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour, local.tm_min);
  // Only the last 76 bytes are read: lists show ten slots at a time.
  uint8_t tailBytes[kReplayTailBytes];
  ReplayTail tail{};
  bool readable = false;
  const int64_t size = OpenFileSize(fd);
  if (size >= static_cast<int64_t>(kBlockStart + kReplayTailBytes)) {
    const off_t at = static_cast<off_t>(size - static_cast<int64_t>(kReplayTailBytes));
    readable = pread(fd, tailBytes, kReplayTailBytes, at) == static_cast<ssize_t>(kReplayTailBytes) &&
               ReadReplayTail(tailBytes, kReplayTailBytes, tail, nullptr);
  }
  close(fd);
  if (readable) {
    const int32_t secondary = 2 * tail.counts[0] + tail.counts[2];  // 2 x YELL + YeLL of side 1
    std::snprintf(line + used, sizeof line - used, " %c %.7d %.5d", tail.keyStyle == 0 ? '5' : '7',
                  ReplayTailScore(tail), secondary);
  } else {
    std::snprintf(line + used, sizeof line - used, " _ _______ _____");
  }
  return line;
}

bool ReadReplayFile(std::string_view path, std::string &bytes, const char *tool) {
  std::string why;
  if (ReadWholeFile(path, bytes, kMaxReplayFileBytes, &why)) return true;
  if (why == "too large")
    std::fprintf(stderr, "%s: the replay %s is larger than %zu MB; not read\n", tool, PrintableText(path).c_str(),
                 kMaxReplayFileBytes >> 20);
  return false;
}
