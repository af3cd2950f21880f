// Small text helpers shared by the header scan and the parser: the object-id
// decodings, C-style number reading on byte views, and line splitting.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace chart_text {

// The separator between a command and its value: a space or a tab.
inline bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The UTF-8 byte-order mark some editors put in front of the first line.
inline std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
  return bytes;
}

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Base 36 with the first digit limited to `limit` (an upper-case letter):
// digits beyond it, and characters that are no digit, count 0.
inline int Id36(char first, char second, char limit = 'Z') {
  first = Upper(first);
  second = Upper(second);
  int hi = 0;
  if (first >= '0' && first <= '9')
    hi = first - '0';
  else if (first >= 'A' && first <= limit)
    hi = first - 'A' + 10;
  int lo = 0;
  if (second >= '0' && second <= '9')
    lo = second - '0';
  else if (second >= 'A' && second <= 'Z')
    lo = second - 'A' + 10;
  return hi * 36 + lo;
}

// One digit of an object id in `base` 36 (0-9, A-Z, letter case ignored) or
// 62 (0-9, A-Z, a-z: letter case kept); -1 for a character that is none.
inline int IdDigit(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return base == 62 ? c - 'a' + 36 : c - 'a' + 10;
  return -1;
}

// A two-character object id in `base` (36 or 62): 0 to base * base - 1. A
// character that is no digit counts 0, as the limited decodings do.
inline int ObjectId(char first, char second, int base) {
  const int hi = IdDigit(first, base), lo = IdDigit(second, base);
  return (hi < 0 ? 0 : hi) * base + (lo < 0 ? 0 : lo);
}

// Both characters are digits of `base`.
inline bool IdFits(char first, char second, int base) { return IdDigit(first, base) >= 0 && IdDigit(second, base) >= 0; }

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters as a hexadecimal number 0-255; -1 (no id) when the first is
// no hexadecimal digit. A second character that is no digit ends the number.
inline int IdHex(char first, char second) {
  int hi = HexDigit(first);
  if (hi < 0) return -1;
  int lo = HexDigit(second);
  return lo < 0 ? hi : hi * 16 + lo;
}

// Leading blanks, a sign and decimal digits, as the C library reads them;
// saturates at the 32-bit limits instead of overflowing.
inline int32_t ParseInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// Channels named by letters, beside the decimal ones (0-99): landmines of
// the first side D1-D9 and of the second E1-E9 (the digit as in the note
// channels), scroll (SC) and speed (SP) changes.
constexpr int32_t kChannelMine1P = 0xD0;  // + the digit 1-9
constexpr int32_t kChannelMine2P = 0xE0;
constexpr int32_t kChannelScroll = 0x5C0;
constexpr int32_t kChannelSpeed = 0x5B0;

// The channel of a line from its two characters: the letter channels above,
// else the leading decimal digits (a channel "1A" reads as 1).
inline int32_t ChannelNumber(std::string_view two) {
  if (two.size() >= 2) {
    const char a = Upper(two[0]), b = Upper(two[1]);
    if ((a == 'D' || a == 'E') && b >= '1' && b <= '9') return (a == 'D' ? kChannelMine1P : kChannelMine2P) + (b - '0');
    if (a == 'S' && b == 'C') return kChannelScroll;
    if (a == 'S' && b == 'P') return kChannelSpeed;
  }
  return ParseInt(two);
}

// A decimal floating-point number as strtod reads it (0 when there is none).
double ParseDouble(std::string_view s);

// Characters [from, from + count) of a line, cut at its end.
inline std::string_view Sub(std::string_view s, size_t from, size_t count = std::string_view::npos) {
  if (from >= s.size()) return {};
  return s.substr(from, count);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Calls fn(line) for every line of `bytes`: the line feed and a carriage
// return before it removed, and the line cut at a NUL byte as C text would be.
// Lines are read whole, however long.
template <typename Fn>
void ForEachLine(std::string_view bytes, Fn &&fn) {
  const char *p = bytes.data();
  const char *end = p + bytes.size();
  while (p < end) {
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char *lineEnd = nl ? nl : end;
    size_t n = static_cast<size_t>(lineEnd - p);
    if (n > 0 && p[n - 1] == '\r') --n;
    if (const void *nul = std::memchr(p, '\0', n))
      n = static_cast<size_t>(static_cast<const char *>(nul) - p);
    fn(std::string_view(p, n));
    if (!nl) break;
    p = nl + 1;
  }
}

// Copies `value` into a fixed text field, cut to its width less one.
template <size_t N>
void CopyText(std::array<char, N> &field, std::string_view value) {
  size_t n = value.size() < N - 1 ? value.size() : N - 1;
  if (n > 0) std::memcpy(field.data(), value.data(), n);
  field[n] = '\0';
}

}  // namespace chart_text
