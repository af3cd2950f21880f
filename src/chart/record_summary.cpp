// The song list's quick read of a score record's few keys.
#include "chart/record_summary.h"

#include <string>

#include "platform/files.h"
#include "platform/profile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameNoCase(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

RecordSummary ParseRecordSummary(std::string_view text) {
  RecordSummary out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Only the first [INFO] and the first [SCORE] count, as for the profile reader.
  enum { kNone, kInfo, kScore } section = kNone;
  bool infoSeen = false, scoreSeen = false;
  bool playCountSeen = false, scoreOneSeen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      size_t close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      name = Trim(name);
      section = kNone;
      if (!infoSeen && SameNoCase(name, "INFO")) {
        infoSeen = true;
        section = kInfo;
      } else if (!scoreSeen && SameNoCase(name, "SCORE")) {
        scoreSeen = true;
        section = kScore;
      }
      continue;
    }
    if (section == kNone) continue;
    size_t eq = line.find('=');
    std::string_view key = Trim(eq == std::string_view::npos ? line : line.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : Unquote(Trim(line.substr(eq + 1)));
    if (section == kInfo) {
      if (!playCountSeen && SameNoCase(key, "PLAYCOUNT")) {
        playCountSeen = true;
        out.playCount = ProfileTextToInt(value.substr(0, 31));
      } else if (!out.hasClearCount && SameNoCase(key, "CLEARCOUNT")) {
        out.hasClearCount = true;
        out.clearCount = ProfileTextToInt(value.substr(0, 31));
      }
    } else if (!scoreOneSeen && key == "1") {
      scoreOneSeen = true;
      out.hasScore = !value.empty();
    }
  }
  return out;
}

bool ReadRecordSummary(std::string_view recordPath, RecordSummary &summary) {
  thread_local std::string buffer;
  // A record too large to be one reads as none: the list stays usable.
  if (!ReadWholeFile(recordPath, buffer, kMaxProfileBytes)) {
    summary = RecordSummary{};
    return false;
  }
  summary = ParseRecordSummary(buffer);
  if (buffer.capacity() > (1u << 20)) std::string().swap(buffer);  // do not keep a huge one
  return true;
}
