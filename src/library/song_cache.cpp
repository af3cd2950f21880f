// The song cache "bmsCache.rst": little-endian, no padding; a string is a
// 32-bit length and that many bytes without terminator.
//   magic (10 bytes) | jukebox string | folder count
//   per folder: path string | chart count
//     per chart: path, title, artist, genre strings | level (1) | rank (1) |
//                bpm (float32) | player (1) | seven-key flag (1) | background kind (int32)
#include <cstring>
#include <string>
#include <unordered_map>

#include "chart/chart_text.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kMaxFolderPathBytes = 4095;  // a path of this system, not a fixed field
constexpr uint32_t kMaxChartTextBytes = 255;    // the header's text fields less their end mark
// Smallest encodings, to bound counts by the bytes that are left.
constexpr size_t kMinFolderBytes = 4 + 4;
constexpr size_t kMinChartBytes = 4 * 4 + 1 + 1 + 4 + 1 + 1 + 4;

void Put32(std::string &out, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void PutString(std::string &out, std::string_view s) {
  Put32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

template <size_t N>
std::string_view Text(const std::array<char, N> &field) {
  return std::string_view(field.data(), strnlen(field.data(), N - 1));
}

bool Writable(const SongHeader &h) {
  return h.filePath[0] != '\0' && h.filePath[0] != kSpecialChartMark && h.filePath[0] != kFailedChartMark;
}

// Reads the cache front to back; every read checks the bytes that are left.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  size_t at() const { return at_; }
  size_t left() const { return bytes_.size() - at_; }
  bool U8(uint8_t &v) {
    if (left() < 1) return false;
    v = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool U32(uint32_t &v) {
    if (left() < 4) return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes_.data() + at_);
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
    at_ += 4;
    return true;
  }
  // A string of at most `limit` bytes; `tooLong` tells a long string from an early end.
  bool String(uint32_t limit, std::string_view &s, bool &tooLong) {
    uint32_t n;
    tooLong = false;
    if (!U32(n)) return false;
    if (n > limit) {
      tooLong = true;
      return false;
    }
    if (left() < n) return false;
    s = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

bool Fail(std::string *error, const std::string &what, size_t at) {
  if (error) *error = what + " at byte " + std::to_string(at);
  return false;
}

}  // namespace

bool ParseSongCache(std::string_view bytes, SongCacheFile &out, std::string *error) {
  out = SongCacheFile{};
  if (bytes.size() < 10 || bytes.substr(0, kSongCacheMagic.size()) != kSongCacheMagic)
    return Fail(error, "not a song cache (magic)", 0);
  Reader r(bytes.substr(10));
  auto fail = [&](const std::string &what) { return Fail(error, what, 10 + r.at()); };
  std::string_view s;
  bool tooLong;
  if (!r.String(kMaxFolderPathBytes, s, tooLong))
    return fail(tooLong ? "jukebox path longer than a path" : "ends inside the jukebox path");
  out.jukebox.assign(s);
  uint32_t folderCount;
  if (!r.U32(folderCount)) return fail("ends before the folder count");
  // A negative count holds no folder.
  if (static_cast<int32_t>(folderCount) <= 0) return true;
  if (folderCount > r.left() / kMinFolderBytes) return fail("folder count larger than the bytes that follow");
  out.folders.reserve(folderCount);
  for (uint32_t f = 0; f < folderCount; ++f) {
    SongFolder folder;
    if (!r.String(kMaxFolderPathBytes, s, tooLong))
      return fail(tooLong ? "folder path longer than a path" : "ends inside a folder path");
    folder.path.assign(s);
    uint32_t chartCount;
    if (!r.U32(chartCount)) return fail("ends before a chart count");
    if (static_cast<int32_t>(chartCount) < 0) return fail("negative chart count");
    if (chartCount > static_cast<uint32_t>(kMaxChartsPerFolder)) {
      // As many charts as a folder can hold ends the reading; the folders before stay.
      out.cut = true;
      return true;
    }
    if (chartCount > r.left() / kMinChartBytes) return fail("chart count larger than the bytes that follow");
    folder.charts.resize(chartCount);
    for (uint32_t c = 0; c < chartCount; ++c) {
      SongHeader &h = folder.charts[c];
      h = SongHeader{};
      std::array<std::array<char, 256> *, 4> texts{&h.filePath, &h.title, &h.artist, &h.genre};
      static const char *const kNames[] = {"chart path", "title", "artist", "genre"};
      for (size_t t = 0; t < texts.size(); ++t) {
        if (!r.String(kMaxChartTextBytes, s, tooLong))
          return fail(std::string(tooLong ? "longer than its field: " : "ends inside a ") + kNames[t]);
        chart_text::CopyText(*texts[t], s);
      }
      uint8_t level, rank, player, sevenKey;
      uint32_t bpmBits, kind;
      if (!r.U8(level) || !r.U8(rank) || !r.U32(bpmBits) || !r.U8(player) || !r.U8(sevenKey) || !r.U32(kind))
        return fail("ends inside a chart entry");
      if (kind > 2) return fail("unknown background kind " + std::to_string(kind));
      h.playLevel = static_cast<int8_t>(level);
      h.rank = static_cast<int8_t>(rank);
      std::memcpy(&h.bpm, &bpmBits, 4);
      h.player = static_cast<int8_t>(player);
      h.sevenKey = sevenKey;
      h.pictureLayers = static_cast<int32_t>(kind);
    }
    folder.chartCount = static_cast<int32_t>(chartCount);
    // A folder without charts is never written; one read so is left out, as a scan would.
    if (chartCount > 0) out.folders.push_back(std::move(folder));
  }
  return true;
}

std::string SerializeSongCache(std::string_view group, const std::vector<SongFolder> &list) {
  // Charts of one song folder go into one block even when the list holds the
  // folder several times (a flattened list).
  struct Block {
    const std::string *path;
    std::vector<const SongHeader *> charts;
  };
  std::vector<Block> blocks;
  std::unordered_map<std::string, size_t> byPath;
  for (const SongFolder &folder : list) {
    int32_t n = folder.chartCount < static_cast<int32_t>(folder.charts.size())
                    ? folder.chartCount
                    : static_cast<int32_t>(folder.charts.size());
    Block *b = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      const SongHeader &h = folder.charts[static_cast<size_t>(i)];
      if (!Writable(h)) continue;
      if (!b) {
        auto [it, added] = byPath.emplace(folder.path, blocks.size());
        if (added) blocks.push_back(Block{&folder.path, {}});
        b = &blocks[it->second];
      }
      if (b->charts.size() < static_cast<size_t>(kMaxChartsPerFolder)) b->charts.push_back(&h);
    }
  }
  size_t size = 32 + group.size();
  for (const Block &b : blocks) size += 8 + b.path->size() + b.charts.size() * 160;
  std::string out;
  out.reserve(size);
  out += kSongCacheMagic;
  out += '\x1A';
  PutString(out, group);
  Put32(out, static_cast<uint32_t>(blocks.size()));
  for (const Block &b : blocks) {
    PutString(out, *b.path);
    Put32(out, static_cast<uint32_t>(b.charts.size()));
    for (const SongHeader *h : b.charts) {
      PutString(out, Text(h->filePath));
      PutString(out, Text(h->title));
      PutString(out, Text(h->artist));
      PutString(out, Text(h->genre));
      out += static_cast<char>(h->playLevel);
      out += static_cast<char>(h->rank);
      uint32_t bits;
      std::memcpy(&bits, &h->bpm, 4);
      Put32(out, bits);
      out += static_cast<char>(h->player);
      out += static_cast<char>(h->sevenKey);
      Put32(out, static_cast<uint32_t>(h->pictureLayers));
    }
  }
  return out;
}

void WriteSongCache(std::string_view group, const std::vector<SongFolder> &list) {
  if (group == kAllJukebox) return;
  std::string path(group);
  path += kSongCacheName;
  WriteFileAtomic(path, SerializeSongCache(group, list));
}
