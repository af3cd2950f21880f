// Profile files: parsing, lookups and in-place edits of "[section]" and
// "key=value" lines.
#include "platform/profile.h"

#include <cstring>
#include <mutex>

#include "platform/files.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using LineKind = ProfileLineKind;

// What a line is; for a section its name, for a key its name and value.
LineKind Classify(std::string_view line, std::string_view &name, std::string_view &value) {
  std::string_view t = Trim(line);
  if (t.empty()) return LineKind::Other;
  if (t.front() == '[') {
    t.remove_prefix(1);
    size_t close = t.find(']');
    name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
    return LineKind::Section;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    name = t;
    value = {};
  } else {
    name = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
  }
  return LineKind::Key;
}

// Index of the first line of the section named `section`, or -1.
long FindSection(const ProfileDocument &doc, std::string_view section) {
  section = Trim(section);
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    std::string_view name, value;
    if (Classify(doc.lines[i].text, name, value) == LineKind::Section && EqualNoCase(name, section))
      return static_cast<long>(i);
  }
  return -1;
}

// Index of the key line inside the section starting at `start`, or -1; `end`
// gets the index of the line after the section's last non-blank line.
long FindKey(const ProfileDocument &doc, long start, std::string_view key, size_t &end) {
  key = Trim(key);
  end = static_cast<size_t>(start) + 1;
  long found = -1;
  for (size_t i = static_cast<size_t>(start) + 1; i < doc.lines.size(); ++i) {
    std::string_view name, value;
    LineKind kind = Classify(doc.lines[i].text, name, value);
    if (kind == LineKind::Section) break;
    if (!Trim(doc.lines[i].text).empty()) end = i + 1;
    if (kind == LineKind::Key && found < 0 && EqualNoCase(name, key)) found = static_cast<long>(i);
  }
  return found;
}

std::string Clean(std::string_view s, const char *drop) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n' && (c == '\0' || !std::strchr(drop, c))) out += c;
  return out;
}

// A section name that reads back as itself: no line breaks and no ']'.
std::string CleanSection(std::string_view s) { return std::string(Trim(Clean(s, "]"))); }

// A key name that reads back as itself: no line breaks, no '=', and no '['
// in front (which would make the line a section).
std::string CleanKey(std::string_view s) {
  std::string k = std::string(Trim(Clean(s, "=")));
  size_t lead = 0;
  while (lead < k.size() && (k[lead] == '[' || IsBlank(k[lead]))) ++lead;
  return k.substr(lead);
}

// Reads of one file are served from its parsed form while its bytes stay
// the same; the bytes are read on every call, so an edit is never missed.
struct CachedProfile {
  std::string path;
  std::string content;
  ProfileDocument doc;
};
// The last four files read, shared by every thread that reads settings.
struct ProfileCache {
  std::mutex mutex;
  CachedProfile files[4];
  unsigned next = 0;
};

ProfileCache cache;

bool LookUp(std::string_view section, std::string_view key, std::string_view path, std::string &value) {
  std::string content;
  if (!ReadWholeFile(path, content, kMaxProfileBytes)) return false;
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (CachedProfile &c : cache.files) {
    if (c.path == path && c.content == content) return ProfileGet(c.doc, section, key, value);
  }
  CachedProfile &c = cache.files[cache.next++ % 4];
  c.path = std::string(path);
  c.doc = ParseProfile(content);
  c.content = std::move(content);
  return ProfileGet(c.doc, section, key, value);
}

}  // namespace

ProfileLineKind ClassifyProfileLine(std::string_view line, std::string_view &name, std::string_view &value) {
  return Classify(line, name, value);
}

std::string_view ProfileValueText(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

std::string ProfileKeyLine(std::string_view key, std::string_view value) { return CleanKey(key) + "=" + Clean(value, ""); }

std::string ProfileSectionName(std::string_view section) { return CleanSection(section); }

bool SameProfileName(std::string_view a, std::string_view b) { return EqualNoCase(Trim(a), Trim(b)); }

ProfileDocument ParseProfile(std::string_view text) {
  ProfileDocument doc;
  if (text.substr(0, kBom.size()) == kBom) {
    doc.bom = true;
    text.remove_prefix(kBom.size());
  }
  size_t firstNl = text.find('\n');
  doc.crlf = firstNl != std::string_view::npos && firstNl > 0 && text[firstNl - 1] == '\r';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // also stray CRs
    doc.lines.push_back({std::string(line)});
    pos = end + 1;
  }
  return doc;
}

std::string SerializeProfile(const ProfileDocument &doc) {
  std::string out;
  if (doc.bom) out += kBom;
  const char *eol = doc.crlf ? "\r\n" : "\n";
  for (const ProfileLine &line : doc.lines) {
    out += line.text;
    out += eol;
  }
  return out;
}

bool LoadProfile(std::string_view path, ProfileDocument &doc, std::string *why) {
  std::string content;
  if (!ReadWholeFile(path, content, kMaxProfileBytes, why)) {
    doc = ProfileDocument{};
    return false;
  }
  doc = ParseProfile(content);
  return true;
}

bool SaveProfile(std::string_view path, const ProfileDocument &doc) {
  return WriteFileAtomic(path, SerializeProfile(doc));
}

bool ProfileGet(const ProfileDocument &doc, std::string_view section, std::string_view key,
                std::string &value) {
  value.clear();
  long start = FindSection(doc, section);
  if (start < 0) return false;
  size_t end;
  long at = FindKey(doc, start, key, end);
  if (at < 0) return false;
  std::string_view name, v;
  Classify(doc.lines[static_cast<size_t>(at)].text, name, v);
  // One pair of enclosing quotes is not part of the value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  value = std::string(v);
  return true;
}

void ProfileSet(ProfileDocument &doc, std::string_view section, std::string_view key,
                std::string_view value) {
  std::string s = CleanSection(section), k = CleanKey(key);
  std::string line = k + "=" + Clean(value, "");
  long start = FindSection(doc, s);
  if (start < 0) {
    if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back({""});
    doc.lines.push_back({"[" + s + "]"});
    doc.lines.push_back({line});
    return;
  }
  size_t end;
  long at = FindKey(doc, start, k, end);
  if (at >= 0) {
    doc.lines[static_cast<size_t>(at)].text = line;
  } else {
    doc.lines.insert(doc.lines.begin() + static_cast<long>(end), ProfileLine{line});
  }
}

void ProfileDelete(ProfileDocument &doc, std::string_view section, std::string_view key) {
  long start = FindSection(doc, section);
  if (start < 0) return;
  size_t end;
  long at = FindKey(doc, start, key, end);
  if (at >= 0) doc.lines.erase(doc.lines.begin() + at);
}

int32_t ProfileTextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;  // saturated below
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::string ReadProfileText(std::string_view section, std::string_view key, std::string_view path,
                            size_t size) {
  std::string value;
  LookUp(section, key, path, value);
  size_t keep = size > 3 ? size - 3 : 0;
  if (value.size() > keep) value.resize(keep);
  return value;
}

int32_t ReadProfileInt(std::string_view section, std::string_view key, std::string_view path) {
  return ProfileTextToInt(ReadProfileText(section, key, path, 34));
}

bool WriteProfileText(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view path) {
  ProfileDocument doc;
  LoadProfile(path, doc);
  ProfileSet(doc, section, key, value);
  return SaveProfile(path, doc);
}

bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value, std::string_view path) {
  return WriteProfileText(section, key, std::to_string(value), path);
}

bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view path) {
  ProfileDocument doc;
  if (!LoadProfile(path, doc)) return true;  // nothing to delete
  size_t before = doc.lines.size();
  ProfileDelete(doc, section, key);
  if (doc.lines.size() == before) return true;
  return SaveProfile(path, doc);
}
