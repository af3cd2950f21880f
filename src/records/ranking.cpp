// Ranking lines: their fields, check codes and grades; content identifiers.
#include <cstdio>
#include <string>

#include "records/records.h"

namespace {

// Digit alphabet of identifiers and check codes: value 0 is 'Q', 35 is 'M'.
constexpr char kDigits[] = "Q7WE3RT1YU9IOP5ASD2FGH8JKL0ZXC4VBN6M";
static_assert(sizeof kDigits == 37);

constexpr std::string_view kNoteTags = ".MRSP";
constexpr std::string_view kViewTags = ".HSBIR";
constexpr std::string_view kGaugeNames[5] = {"EASY", "NORMAL", "HARD", "CRUEL", "VERYEASY"};
constexpr std::string_view kGaugeMarks = ".ENHCV";

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return h;
}

uint64_t FeedNumber(uint64_t h, uint64_t v) { return Mix(h ^ (v * kMul + 0x5851F42D4C957F2Dull)); }
uint64_t FeedText(uint64_t h, std::string_view s) {
  h = FeedNumber(h, s.size());
  for (unsigned char c : s) h = Mix(h ^ (c + 0x100u));
  return h;
}

uint64_t CheckCode(const RankingEntry &e, std::string_view name, std::string_view tag, std::string_view gauge,
                   uint64_t identifier) {
  uint64_t h = Mix(identifier ^ 0x6B766F2D72616E6Bull);
  h = FeedText(h, name);
  h = FeedNumber(h, static_cast<uint32_t>(e.score));
  h = FeedText(h, tag);
  h = FeedNumber(h, static_cast<uint32_t>(e.notes));
  for (int32_t c : e.counts) h = FeedNumber(h, static_cast<uint32_t>(c));
  h = FeedText(h, gauge);
  return h;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A non-negative count of at most 9 digits, after leading blanks ("%4d").
bool ReadCount(std::string_view s, int32_t &out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.size() > 9 || !AllDigits(s)) return false;
  int32_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  out = v;
  return true;
}

}  // namespace

int GradeOf(int32_t notes, int32_t yell, int32_t yell2, bool anyBad) {
  int64_t m = notes == 0 ? 0 : (static_cast<int64_t>(yell) + yell2 / 2) * 14 / notes;
  if (m < 7) m = 7;
  int grade = m > 14 ? 0 : static_cast<int>(14 - m);
  if (grade < 2 && anyBad) grade = 2;
  if (grade > 1 && static_cast<int64_t>(yell) + yell2 == notes) grade = 1;
  return grade;
}

std::string ContentIdText(uint64_t value) {
  char buf[16];
  int n = 0;
  while (value != 0) {
    buf[n++] = kDigits[value % 36];
    value /= 36;
  }
  std::string out;
  while (n > 0) out += buf[--n];
  return out;
}

namespace {

// The content identifier's polynomial fed with the lines that begin with '#'
// (every line that is not blank when `everyLine`); `fed` tells whether any was.
uint64_t FeedLines(std::string_view bytes, bool everyLine, bool &fed) {
  // A polynomial over the bytes modulo the prime 2^31 - 1, so that changing
  // any one character always changes the value; the reduction needs no division.
  constexpr uint64_t kPrime = (1ull << 31) - 1, kBase = 257;
  auto reduce = [](uint64_t x) {
    x = (x & kPrime) + (x >> 31);
    x = (x & kPrime) + (x >> 31);
    return x >= kPrime ? x - kPrime : x;
  };
  uint64_t h = 1;
  fed = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || (!everyLine && line.front() != '#')) continue;
    fed = true;
    // Horner's rule eight bytes at a time (the same polynomial, a shorter
    // chain of dependent steps): powers of the base reduced beforehand.
    constexpr uint64_t kPow[9] = {1, kBase, kBase * kBase % kPrime, kBase * kBase * kBase % kPrime,
                                  kBase * kBase * kBase * kBase % kPrime,
                                  kBase * kBase * kBase * kBase % kPrime * kBase % kPrime,
                                  kBase * kBase * kBase * kBase % kPrime * kBase * kBase % kPrime,
                                  kBase * kBase * kBase * kBase % kPrime * kBase * kBase % kPrime * kBase % kPrime,
                                  kBase * kBase * kBase * kBase % kPrime * kBase * kBase % kPrime * kBase % kPrime *
                                      kBase % kPrime};
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    size_t n = line.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t t = 0;
      for (int k = 0; k < 8; ++k) t += (p[i + k] + 1u) * kPow[7 - k];
      h = reduce(reduce(h * kPow[8]) + reduce(t));
    }
    for (; i < n; ++i) h = reduce(h * kBase + p[i] + 1);
    h = reduce(h * kBase);  // the line's end
  }
  return h;
}

}  // namespace

uint32_t ChartContentId(std::string_view bytes) {
  bool fed = false;
  uint64_t h = FeedLines(bytes, false, fed);
  // A file without a single '#' line (a bmson chart is JSON) is fed whole.
  if (!fed) h = FeedLines(bytes, true, fed);
  return h == 0 ? 1u : static_cast<uint32_t>(h);
}

uint64_t CourseContentId(const uint32_t *ids, size_t count) {
  uint64_t h = Mix(0x636F757273650000ull ^ count);
  for (size_t i = 0; i < count; ++i) h = FeedNumber(h, (static_cast<uint64_t>(i) << 32) | ids[i]);
  return h == 0 ? 1 : h;
}

std::string CleanPlayerName(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == ':') continue;
    if (out.size() == 4) break;
    out += ch;
  }
  return out;
}

std::string MakeRankingLine(const RankingEntry &e, uint64_t identifier) {
  std::string name = CleanPlayerName(e.name);
  name.resize(4, ' ');
  std::string tag;
  tag += e.keyStyle == 1 ? '7' : '5';
  tag += e.note >= 0 && e.note < 5 ? kNoteTags[static_cast<size_t>(e.note)] : '.';
  tag += e.view >= 0 && e.view < 6 ? kViewTags[static_cast<size_t>(e.view)] : '.';
  std::string_view gauge = e.gaugeLevel >= 1 && e.gaugeLevel <= 5 ? kGaugeNames[e.gaugeLevel - 1] : "";
  RankingEntry clamped = e;
  clamped.score = e.score < 0 ? 0 : (e.score > 9999999 ? 9999999 : e.score);
  clamped.notes = e.notes < 0 ? 0 : e.notes;
  for (int32_t &c : clamped.counts) c = c < 0 ? 0 : c;
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, "%s:%.7d:%s:%d:", name.c_str(), clamped.score, tag.c_str(), clamped.notes);
  std::string line(buf, static_cast<size_t>(n));
  for (int32_t c : clamped.counts) {
    n = std::snprintf(buf, sizeof buf, "%4d:", c);
    line.append(buf, static_cast<size_t>(n));
  }
  line += ContentIdText(CheckCode(clamped, name, tag, gauge, identifier));
  if (!gauge.empty()) {
    line += ':';
    line += gauge;
  }
  return line;
}

bool ParseRankingLine(std::string_view line, uint64_t identifier, RankingEntry &e) {
  e = RankingEntry{};
  e.line = std::string(line.substr(0, 512));
  if (line.size() > 512) return false;
  std::string_view field[13];
  size_t count = 0, pos = 0;
  for (;;) {
    size_t colon = line.find(':', pos);
    if (count == 13) return false;
    field[count++] = line.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  if (count != 11 && count != 12) return false;
  RankingEntry r;
  r.line = e.line;
  // Name: at most 4 characters, none that a line cannot hold.
  if (field[0].size() > 4 || CleanPlayerName(field[0]).size() != field[0].size()) return false;
  r.name = std::string(field[0]);
  if (field[1].size() != 7 || !AllDigits(field[1])) return false;
  for (char c : field[1]) r.score = r.score * 10 + (c - '0');
  std::string_view tag = field[2];
  if (tag.size() != 3 || (tag[0] != '5' && tag[0] != '7')) return false;
  size_t note = kNoteTags.find(tag[1]), view = kViewTags.find(tag[2]);
  if (note == std::string_view::npos || view == std::string_view::npos) return false;
  r.keyStyle = tag[0] == '7' ? 1 : 0;
  r.note = static_cast<int32_t>(note);
  r.view = static_cast<int32_t>(view);
  r.tag = std::string(tag);
  if (field[3].size() > 9 || !AllDigits(field[3]) || !ReadCount(field[3], r.notes)) return false;
  for (int i = 0; i < 6; ++i)
    if (!ReadCount(field[4 + i], r.counts[static_cast<size_t>(i)])) return false;
  std::string_view check = field[10];
  if (check.empty() || check.size() > 13) return false;
  for (char c : check)
    if (std::string_view(kDigits, 36).find(c) == std::string_view::npos) return false;
  r.check = std::string(check);
  std::string_view gauge;
  if (count == 12) {
    gauge = field[11];
    for (int g = 0; g < 5; ++g)
      if (gauge == kGaugeNames[g]) r.gaugeLevel = g + 1;
    if (r.gaugeLevel == 0) return false;
  }
  if (identifier != 0 && ContentIdText(CheckCode(r, r.name, r.tag, gauge, identifier)) != r.check) return false;
  r.grade = GradeOf(r.notes, r.counts[0], r.counts[1], r.counts[2] > 0 || r.counts[3] > 0 || r.counts[5] > 0);
  r.valid = true;
  e = std::move(r);
  return true;
}

std::string FormatRankingLine(int rank, const RankingEntry &e) {
  if (!e.valid) return {};
  char buf[96];
  const int64_t figure = 2 * static_cast<int64_t>(e.counts[0]) + e.counts[1];
  int n = std::snprintf(buf, sizeof buf, "%2d %4s %.7d %c %.5lld %s ", rank, e.name.c_str(), e.score,
                        kGradeLetters[static_cast<size_t>(e.grade & 7)], static_cast<long long>(figure),
                        e.tag.c_str());
  std::string out(buf, static_cast<size_t>(n));
  out.back() = kGaugeMarks[static_cast<size_t>(e.gaugeLevel >= 0 && e.gaugeLevel <= 5 ? e.gaugeLevel : 0)];
  return out;
}
