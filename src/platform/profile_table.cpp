// The indexed profile: one pass splits the text into sections and indexes
// their keys by folded name.
#include "platform/profile_table.h"

#include "platform/profile.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// A name as the index keeps it: blanks around it dropped, ASCII letters lower.
std::string Fold(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string out(name);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

void ProfileTable::AddLine(Section &s, std::string text) {
  if (IsBlankLine(text)) {
    s.blank.push_back(std::move(text));
    return;
  }
  // The blank lines before this one belong inside the section.
  for (std::string &b : s.blank) s.body.push_back({std::move(b), true});
  s.blank.clear();
  std::string_view name, value;
  if (ClassifyProfileLine(text, name, value) == ProfileLineKind::Key)
    s.keys[Fold(name)].push_back(s.body.size());
  s.body.push_back({std::move(text), true});
}

ProfileTable::ProfileTable(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) {
    bom_ = true;
    text.remove_prefix(kBom.size());
  }
  const size_t firstNl = text.find('\n');
  crlf_ = firstNl != std::string_view::npos && firstNl > 0 && text[firstNl - 1] == '\r';
  sections_.emplace_back();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view name, value;
    if (ClassifyProfileLine(line, name, value) == ProfileLineKind::Section) {
      index_.emplace(Fold(name), sections_.size());
      sections_.emplace_back();
      sections_.back().header = std::string(line);
      continue;
    }
    AddLine(sections_.back(), std::string(line));
  }
}

const ProfileTable::Section *ProfileTable::Find(std::string_view section) const {
  const auto it = index_.find(Fold(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

ProfileTable::Section &ProfileTable::FindOrAdd(std::string_view section) {
  const std::string name = ProfileSectionName(section);
  const auto it = index_.find(Fold(name));
  if (it != index_.end()) return sections_[it->second];
  if (sections_.empty()) sections_.emplace_back();
  // A blank line before the new section when the file does not end in one.
  const Section &last = sections_.back();
  bool endsBlank = !last.blank.empty();
  if (!endsBlank) {
    bool anything = !last.header.empty();
    for (const Line &l : last.body) anything = anything || l.live;
    endsBlank = !anything;
  }
  if (!endsBlank) sections_.back().blank.emplace_back();
  index_.emplace(Fold(name), sections_.size());
  sections_.emplace_back();
  sections_.back().header = "[" + name + "]";
  return sections_.back();
}

bool ProfileTable::Get(std::string_view section, std::string_view key, std::string &value) const {
  value.clear();
  const Section *s = Find(section);
  if (!s) return false;
  const auto it = s->keys.find(Fold(key));
  if (it == s->keys.end() || it->second.empty()) return false;
  std::string_view name, v;
  ClassifyProfileLine(s->body[it->second.front()].text, name, v);
  value = std::string(ProfileValueText(v));
  return true;
}

bool ProfileTable::Has(std::string_view section, std::string_view key) const {
  const Section *s = Find(section);
  if (!s) return false;
  const auto it = s->keys.find(Fold(key));
  return it != s->keys.end() && !it->second.empty();
}

void ProfileTable::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section &s = FindOrAdd(section);
  std::string line = ProfileKeyLine(key, value);
  std::string_view name, v;
  ClassifyProfileLine(line, name, v);
  const std::string folded = Fold(name);
  const auto it = s.keys.find(folded);
  if (it != s.keys.end() && !it->second.empty()) {
    s.body[it->second.front()].text = std::move(line);
    return;
  }
  s.keys[folded].push_back(s.body.size());
  s.body.push_back({std::move(line), true});
}

void ProfileTable::Delete(std::string_view section, std::string_view key) {
  const auto at = index_.find(Fold(section));
  if (at == index_.end()) return;
  Section &s = sections_[at->second];
  const auto it = s.keys.find(Fold(key));
  if (it == s.keys.end() || it->second.empty()) return;
  s.body[it->second.front()].live = false;
  it->second.erase(it->second.begin());
}

std::vector<std::string> ProfileTable::Keys(std::string_view section) const {
  std::vector<std::string> out;
  const Section *s = Find(section);
  if (!s) return out;
  for (size_t i = 0; i < s->body.size(); ++i) {
    if (!s->body[i].live) continue;
    std::string_view name, value;
    if (ClassifyProfileLine(s->body[i].text, name, value) != ProfileLineKind::Key) continue;
    const auto it = s->keys.find(Fold(name));
    if (it != s->keys.end() && !it->second.empty() && it->second.front() == i) out.emplace_back(name);
  }
  return out;
}

std::string ProfileTable::Serialize() const {
  std::string out;
  if (bom_) out += kBom;
  const char *eol = crlf_ ? "\r\n" : "\n";
  for (const Section &s : sections_) {
    if (!s.header.empty()) {
      out += s.header;
      out += eol;
    }
    for (const Line &l : s.body) {
      if (!l.live) continue;
      out += l.text;
      out += eol;
    }
    for (const std::string &b : s.blank) {
      out += b;
      out += eol;
    }
  }
  return out;
}
