// The header scan: one pass over a chart's lines filling its SongHeader, and
// the header's fixed-width record form.
#include <cstdio>
#include <cstdlib>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chart/chart.h"
#include "chart/bmson.h"
#include "chart/chart_text.h"
#include "chart/random_blocks.h"
#include "chart/record_summary.h"
#include "platform/files.h"
#include "platform/program.h"
#include "settings/option_block.h"

using namespace chart_text;

double chart_text::ParseDouble(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  char buf[64];
  size_t n = s.size() - i < sizeof buf - 1 ? s.size() - i : sizeof buf - 1;
  if (n > 0) std::memcpy(buf, s.data() + i, n);
  buf[n] = '\0';
  return std::strtod(buf, nullptr);
}

namespace {


// Bit i set where byte i of the 64 at p is a line feed (n <= 64 bytes valid).
uint64_t LineFeedMask(const char *p, size_t n) {
  alignas(16) char tail[64];
  if (n < 64) {
    std::memset(tail, 0, sizeof tail);
    std::memcpy(tail, p, n);
    p = tail;
  }
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  auto bits = [&](int k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed))));
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (p[i] == '\n') mask |= uint64_t{1} << i;
  return mask;
#endif
}

// Calls fn(line) for each line of `bytes` without its line feed, finding the
// line feeds 64 bytes at a time: most chart lines are short, and a search
// call per line would cost more than the scan itself.
template <typename Fn>
void ForEachRawLine(std::string_view bytes, Fn &&fn) {
  const char *data = bytes.data();
  const size_t size = bytes.size();
  size_t start = 0;
  for (size_t base = 0; base < size; base += 64) {
    uint64_t mask = LineFeedMask(data + base, size - base < 64 ? size - base : 64);
    while (mask) {
      size_t pos = base + static_cast<size_t>(__builtin_ctzll(mask));
      fn(std::string_view(data + start, pos - start));
      start = pos + 1;
      mask &= mask - 1;
    }
  }
  if (start < size) fn(std::string_view(data + start, size - start));
}

void SetDefaults(SongHeader &h, ChartExtra *extra) {
  h = SongHeader{};
  h.bpm = 130.0f;
  h.rank = 3;
  h.player = 1;
  if (extra) {
    *extra = ChartExtra{};
    extra->lnEndObject = kNoLnEndObject;
    extra->idBase = 36;
  }
}

// What the scan keeps until the last line: the #LNOBJ id is read in the
// base the whole chart is read in.
struct Deferred {
  int32_t base = 36;
  std::string_view lnEndObject;
  bool sawLnEndObject = false;
};

constexpr bool IsSevenKeyChannel(int32_t ch) {
  return ch == 18 || ch == 19 || ch == 28 || ch == 29 || ch == 58 || ch == 59 || ch == 68 || ch == 69;
}

// Text values shown in lists lose the blanks around them: "#TITLE    X" is X.
std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  return v;
}

void ScanCommand(std::string_view cmd, std::string_view value, SongHeader &h, ChartExtra *extra, Deferred &later) {
  switch (Upper(cmd.empty() ? '\0' : cmd[0])) {
    case 'A':
      if (EqualsNoCase(cmd, "ARTIST")) CopyText(h.artist, TrimBlanks(value));
      break;
    case 'B':
      if (EqualsNoCase(cmd, "BPM")) {
        const float bpm = static_cast<float>(ParseDouble(value));
        if (UsableTempo(bpm)) h.bpm = bpm;
      }
      else if (extra && EqualsNoCase(cmd, "BACKBMP"))
        CopyText(extra->backPicture, value);
      else if (EqualsNoCase(cmd, "BASE"))
        later.base = ParseInt(value) == 62 ? 62 : 36;
      break;
    case 'G':
      if (EqualsNoCase(cmd, "GENRE")) CopyText(h.genre, TrimBlanks(value));
      break;
    case 'L':
      if (EqualsNoCase(cmd, "LNTYPE")) {
        if (h.lnType == 0) h.lnType = ParseInt(value);
      } else if (EqualsNoCase(cmd, "LNOBJ")) {
        later.lnEndObject = value;
        later.sawLnEndObject = true;
      }
      break;
    case 'M':
      if (EqualsNoCase(cmd, "MIDIFILE")) CopyText(h.midiFile, value);
      break;
    case 'P':
      if (EqualsNoCase(cmd, "PLAYER"))
        h.player = static_cast<int8_t>(ParseInt(value));
      else if (EqualsNoCase(cmd, "PLAYLEVEL"))
        h.playLevel = static_cast<int8_t>(ParseInt(value));
      break;
    case 'R':
      if (EqualsNoCase(cmd, "RANK") && !value.empty()) {
        int32_t n = ParseInt(value);
        h.rank = static_cast<int8_t>(n == 0 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(n) + 1u));
      }
      break;
    case 'S':
      if (EqualsNoCase(cmd, "STAGEFILE")) CopyText(h.stageFile, value);
      break;
    case 'T':
      if (EqualsNoCase(cmd, "TITLE"))
        CopyText(h.title, TrimBlanks(value));
      else if (EqualsNoCase(cmd, "TOTAL")) {
        h.total = ParseInt(value);
        if (extra) extra->total = ParseDouble(value);
      }
      break;
    case 'V':
      if (extra && EqualsNoCase(cmd, "VIDEOFILE")) CopyText(extra->videoFile, value);
      break;
    default:
      break;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a channel line marks, by channel 0-99: a table instead of a chain of
// tests, since a chart has thousands of channel lines.
enum : uint8_t { kMarkLong = 1, kMarkPicture = 2, kMarkLayer = 4, kMarkSevenKey = 8 };
constexpr std::array<uint8_t, 100> kChannelMarks = [] {
  std::array<uint8_t, 100> t{};
  for (int ch = 1; ch < 100; ++ch) {
    uint8_t m = ch >= 50 ? kMarkLong : 0;
    if (ch == 4 || ch == 6)
      m |= kMarkPicture;
    else if (ch == 7)
      m |= kMarkLayer;
    else if (IsSevenKeyChannel(ch))
      m |= kMarkSevenKey;
    t[static_cast<size_t>(ch)] = m;
  }
  return t;
}();

// The marks of every channel line seen, applied to the header at the end:
// channel 07 gives picture layers 2 whatever came before or after, 04 and 06
// give 1 when no 07 was seen.
struct Marks {
  int32_t highest = 0;
  uint32_t bits = 0;
};

inline __attribute__((always_inline)) void ChannelMarks(Marks &m, int32_t measure, int32_t ch) {
  if (measure >= 0 && measure <= 999 && measure > m.highest) m.highest = measure;
  if (ch > 0 && ch < 100) m.bits |= kChannelMarks[static_cast<size_t>(ch)];
}

void ApplyMarks(const Marks &m, SongHeader &h) {
  if (m.bits & kMarkLong) h.hasLongNotes = 1;
  if (m.bits & kMarkLayer)
    h.pictureLayers = 2;
  else if (m.bits & kMarkPicture)
    h.pictureLayers = 1;
  if (m.bits & kMarkSevenKey) h.sevenKey = 1;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// First letters of the commands the scan reads (ScanCommand) and of the
// block commands, upper case.
bool MayBeCommand(char c) {
  switch (Upper(c)) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'G': case 'I': case 'L': case 'M': case 'P': case 'R':
    case 'S': case 'T': case 'V':
      return true;
    default:
      return false;
  }
}

// Every line but the plain "#mmmcc:" channel lines.
__attribute__((noinline)) void OtherLine(std::string_view line, SongHeader &h, ChartExtra *extra, Marks &marks,
                                         chart_blocks::Blocks &blocks, Deferred &later) {
  // Most other lines are definitions (#WAVxx, #BMPxx): no command of the scan
  // and no channel line, so nothing to do.
  if (line.size() > 1 && IsLetter(line[1]) && !MayBeCommand(line[1]) && (line.size() < 7 || line[6] != ':'))
    return;
  if (line.back() == '\r') line.remove_suffix(1);
  if (const void *nul = std::memchr(line.data(), '\0', line.size()))
    line = line.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - line.data()));
  while (!line.empty() && IsSeparator(line.back())) line.remove_suffix(1);
  std::string_view argument;
  if (const chart_blocks::Command command = chart_blocks::CommandOf(line, argument);
      command != chart_blocks::Command::None) {
    blocks.Apply(command, argument);
    return;
  }
  if (!blocks.Reading()) return;
  // "#00111 0101": a space where the colon belongs after a measure number.
  char c6 = line.size() > 6 ? line[6] : '\0';
  if (IsSeparator(c6) && ParseInt(line.substr(1)) != 0) c6 = ':';
  // Commands are letters; a line starting with a digit is a channel line
  // whatever else it holds.
  if (line.size() > 1 && !IsDigit(line[1])) {
    // A command and its value are parted by a space or a tab.
    size_t space = line.find_first_of(" \t");
    if (space == 6 && c6 == ':') space = line.find_first_of(" \t", 7);
    if (space != std::string_view::npos)
      ScanCommand(line.substr(1, space - 1), line.substr(space + 1), h, extra, later);
    if (h.player > 1) h.twoSided = 1;
  }
  // Only real channel lines count; a definition like "#WAV18 x" is no
  // seven-key channel.
  if (c6 == ':') ChannelMarks(marks, ParseInt(line.substr(1, 3)), ParseInt(line.substr(4, 2)));
}

// Where the SCOREFOLDER setting keeps the score records.
std::string_view SettingsScoreFolder() {
  return options.scoreFolder == 1 ? std::string_view(scoreFolder) : std::string_view();
}

}  // namespace

// The score record beside the chart: the extension BMS/BME/BML/BMSON becomes
// KVS/KVE/KVL/KVB; any other extension (or none) leaves the name ending in ".",
// so a record can never be written over the chart itself.
std::string ScorePathOf(std::string_view path, std::string_view scoreFolder) {
  size_t slash = path.find_last_of("/\\");
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  std::string out;
  if (dot == std::string_view::npos || dot < nameStart) {
    out.assign(path);
    out += '.';
  } else {
    std::string_view ext = path.substr(dot + 1);
    out.assign(path.substr(0, dot + 1));
    if (EqualsNoCase(ext, "BMS"))
      out += "KVS";
    else if (EqualsNoCase(ext, "BME"))
      out += "KVE";
    else if (EqualsNoCase(ext, "BML"))
      out += "KVL";
    else if (EqualsNoCase(ext, "BMSON"))
      out += "KVB";
  }
  if (!scoreFolder.empty()) out = std::string(scoreFolder) + out.substr(nameStart);
  return out;
}

std::string ScorePathOf(std::string_view path) { return ScorePathOf(path, SettingsScoreFolder()); }

namespace {

// The generator of scans made for the song list: every draw is 0, so every
// #RANDOM and #SWITCH takes its first branch.
uint32_t FirstBranch(void *) { return 0; }

// The header of a BMS text: commands and what the channel lines reveal.
void ScanBmsText(std::string_view bytes, SongHeader &h, ChartExtra *extra, ChartRandom random) {
  bytes = WithoutByteOrderMark(bytes);
  chart_blocks::Blocks blocks(random);
  Deferred later;
  // Kept in registers through the loop: only the rare other lines get a
  // Marks of their own to fill.
  int32_t highest = 0;
  uint32_t bits = 0;
  ForEachRawLine(
      bytes, [&](std::string_view line) __attribute__((always_inline)) {
        const char *p = line.data();
        const size_t n = line.size();
        if (n == 0 || p[0] != '#') return;
        if (n >= 7 && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) && IsDigit(p[4]) && IsDigit(p[5]) &&
            p[6] == ':') {
          if (!blocks.Reading()) return;
          // The common channel line: only its first seven bytes matter here.
          int32_t measure = (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
          highest = measure > highest ? measure : highest;
          bits |= kChannelMarks[static_cast<size_t>((p[4] - '0') * 10 + (p[5] - '0'))];
          return;
        }
        Marks other;
        OtherLine(line, h, extra, other, blocks, later);
        highest = other.highest > highest ? other.highest : highest;
        bits |= other.bits;
      });
  Marks marks{highest, bits};
  ApplyMarks(marks, h);
  if (extra) {
    extra->idBase = later.base;
    const std::string_view v = later.lnEndObject;
    if (later.sawLnEndObject)
      extra->lnEndObject = ObjectId(v.size() > 0 ? v[0] : '\0', v.size() > 1 ? v[1] : '\0', later.base);
  }
  h.measureCount = marks.highest + 2;
}

void Scan(std::string_view path, std::string_view bytes, SongHeader &h, ChartExtra *extra,
          std::string_view scoreFolder, int32_t *clearCount, ChartRandom random) {
  SetDefaults(h, extra);
  if (IsBmsonPath(path))
    ScanBmsonHeader(bytes, h, extra);
  else
    ScanBmsText(bytes, h, extra, random);
  FinishHeaderFields(path, h, scoreFolder, clearCount);
}

}  // namespace

void HeaderDefaults(SongHeader &h, ChartExtra *extra) { SetDefaults(h, extra); }

void FinishHeaderFields(std::string_view path, SongHeader &h, std::string_view scoreFolder, int32_t *clearCount) {
  CopyText(h.filePath, path);
  size_t slash = path.find_last_of("/\\");
  CopyText(h.folder, slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
  std::string score = ScorePathOf(path, scoreFolder);
  // A path cut to its field would name another file: a chart whose path or
  // record path does not fit gets no record rather than someone else's.
  if (path.size() < h.filePath.size() && score.size() < h.scorePath.size()) CopyText(h.scorePath, score);
  else h.scorePath[0] = '\0';
  // Only the keys the header keeps, without building the whole profile.
  RecordSummary record;
  ReadRecordSummary(score, record);
  h.playCount = record.playCount;
  h.hasScore = record.hasScore ? 1 : 0;
  if (clearCount) *clearCount = record.clearCount;
  if (h.twoSided) {
    if (h.player == 1) h.player = 2;
  } else {
    h.player = 1;
  }
}

void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &h, ChartExtra *extra,
                     std::string_view scoreFolder, int32_t *clearCount) {
  Scan(path, bytes, h, extra, scoreFolder, clearCount, ChartRandom{FirstBranch, nullptr});
}

void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &h, ChartExtra *extra,
                     std::string_view scoreFolder, ChartRandom random) {
  Scan(path, bytes, h, extra, scoreFolder, nullptr, random);
}

void ScanHeader(std::string_view path, SongHeader &h, ChartExtra *extra, int32_t *clearCount) {
  // Kept between calls, so scanning a folder of charts does not allocate per file.
  static thread_local std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxChartBytes)) {
    SetDefaults(h, extra);
    std::string title = "LOAD FAIL:";
    title.append(path);
    CopyText(h.title, title);
    if (clearCount) *clearCount = 0;
    return;
  }
  ScanHeaderBytes(path, bytes, h, extra, SettingsScoreFolder(), clearCount);
}

void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &h, ChartExtra *extra,
                     int32_t *clearCount) {
  ScanHeaderBytes(path, bytes, h, extra, SettingsScoreFolder(), clearCount);
}

// ---- the 2116-byte record ----

namespace {

void Put32(uint8_t *out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t *in, size_t at) {
  return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
         static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}
void PutI32(uint8_t *out, size_t at, int32_t v) { Put32(out, at, static_cast<uint32_t>(v)); }
int32_t GetI32(const uint8_t *in, size_t at) { return static_cast<int32_t>(Get32(in, at)); }
void PutF32(uint8_t *out, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(out, at, bits);
}
float GetF32(const uint8_t *in, size_t at) {
  uint32_t bits = Get32(in, at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
template <size_t N>
void PutText(uint8_t *out, size_t at, const std::array<char, N> &field) {
  size_t n = strnlen(field.data(), N - 1);
  std::memcpy(out + at, field.data(), n);  // the rest of the field stays zero
}
template <size_t N>
void GetText(const uint8_t *in, size_t at, std::array<char, N> &field) {
  std::memcpy(field.data(), in + at, N);
  field[N - 1] = '\0';
  size_t n = strnlen(field.data(), N);
  std::memset(field.data() + n, 0, N - n);
}

}  // namespace

void WriteSongHeader(const SongHeader &h, uint8_t *out) {
  std::memset(out, 0, kSongHeaderBytes);
  PutText(out, 0, h.folder);
  PutText(out, 260, h.filePath);
  out[516] = static_cast<uint8_t>(h.player);
  PutText(out, 517, h.genre);
  PutText(out, 773, h.title);
  PutText(out, 1029, h.artist);
  PutF32(out, 1288, h.bpm);
  out[1292] = static_cast<uint8_t>(h.playLevel);
  PutI32(out, 1296, h.hasScore);
  out[1300] = static_cast<uint8_t>(h.rank);
  PutI32(out, 1304, h.total);
  PutText(out, 1308, h.stageFile);
  out[1564] = h.sevenKey;
  PutI32(out, 1568, h.pictureLayers);
  PutText(out, 1572, h.midiFile);
  PutI32(out, 1828, h.measureCount);
  PutI32(out, 1832, 0);
  PutI32(out, 1836, h.lnType);
  PutI32(out, 1840, h.twoSided);
  PutI32(out, 1844, h.hasLongNotes);
  PutText(out, 1848, h.scorePath);
  PutI32(out, 2108, h.playCount);
  PutI32(out, 2112, h.clearCount);
}

void ReadSongHeader(const uint8_t *in, SongHeader &h) {
  h = SongHeader{};
  GetText(in, 0, h.folder);
  GetText(in, 260, h.filePath);
  h.player = static_cast<int8_t>(in[516]);
  GetText(in, 517, h.genre);
  GetText(in, 773, h.title);
  GetText(in, 1029, h.artist);
  h.bpm = GetF32(in, 1288);
  if (!UsableTempo(h.bpm)) h.bpm = 130.0f;
  h.playLevel = static_cast<int8_t>(in[1292]);
  h.hasScore = GetI32(in, 1296);
  h.rank = static_cast<int8_t>(in[1300]);
  h.total = GetI32(in, 1304);
  GetText(in, 1308, h.stageFile);
  h.sevenKey = in[1564];
  h.pictureLayers = GetI32(in, 1568);
  GetText(in, 1572, h.midiFile);
  h.measureCount = GetI32(in, 1828);
  h.reserved = 0;
  h.lnType = GetI32(in, 1836);
  h.twoSided = GetI32(in, 1840);
  h.hasLongNotes = GetI32(in, 1844);
  GetText(in, 1848, h.scorePath);
  h.playCount = GetI32(in, 2108);
  h.clearCount = GetI32(in, 2112);
}
