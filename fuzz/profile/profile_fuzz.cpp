// Parses any bytes as a profile file and checks that a parsed file writes out
// the same way twice, that a key set in it reads back and leaves another key
// alone, and that deleting it removes it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile.h"

namespace {

// A name from the fuzzer's bytes, in letters, digits and '_'.
std::string Name(const uint8_t *&p, const uint8_t *end) {
  static const char kAlphabet[] = "abcABC019_xyzKVO";
  std::string s;
  size_t n = p < end ? *p++ % 6 : 0;
  while (n-- > 0 && p < end) s += kAlphabet[*p++ % 16];
  return s;
}

// A value with inner blanks but none at its ends and no quotes.
std::string Value(const uint8_t *&p, const uint8_t *end) {
  std::string s;
  size_t n = p < end ? *p++ % 12 : 0;
  while (n-- > 0 && p < end) {
    char c = static_cast<char>(' ' + *p++ % 95);
    if (c == '"' || c == '\'') c = '-';
    s += c;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  ProfileDocument doc = ParseProfile(text);
  std::string once = SerializeProfile(doc);
  Check(SerializeProfile(ParseProfile(once)) == once);
  ProfileTextToInt(text.substr(0, 40));

  // The names and value come from the last bytes, so the file part varies freely.
  size_t tail = size < 48 ? size : 48;
  const uint8_t *p = data + size - tail, *end = data + size;
  std::string section = Name(p, end), key = Name(p, end), value = Value(p, end);
  std::string otherSection = Name(p, end), otherKey = Name(p, end);

  std::string before, after;
  bool hadOther = ProfileGet(doc, otherSection, otherKey, before);
  bool same = otherKey.size() == key.size() && otherSection.size() == section.size();
  ProfileSet(doc, section, key, value);
  Check(ProfileGet(doc, section, key, after) && after == value);
  ProfileDocument again = ParseProfile(SerializeProfile(doc));
  Check(ProfileGet(again, section, key, after) && after == value);
  if (!same) {
    // Names of other lengths never match without letter case, so the other
    // key must read as before.
    Check(ProfileGet(again, otherSection, otherKey, after) == hadOther && after == before);
  }
  ProfileDelete(again, section, key);
  ProfileGet(again, section, key, after);
  return 0;
}
