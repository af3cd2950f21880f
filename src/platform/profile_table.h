// A profile file parsed once into sections with an index of their keys, for
// files that grow long (score records): every look-up and change costs the
// same however many lines the file has, where ProfileDocument scans it.
// Reads and writes follow the profile rules of profile.h: the first matching
// section and key count, a new key goes to the end of its section, a new
// section to the end of the file, every other line keeps its place.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ProfileTable {
 public:
  ProfileTable() = default;
  explicit ProfileTable(std::string_view text);

  bool Get(std::string_view section, std::string_view key, std::string &value) const;
  bool Has(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  void Delete(std::string_view section, std::string_view key);
  // The keys of `section` in file order (each once, as first written).
  std::vector<std::string> Keys(std::string_view section) const;
  std::string Serialize() const;

 private:
  struct Line {
    std::string text;
    bool live = true;
  };
  struct Section {
    std::string header;              // the "[...]" line as read; empty before the first section
    std::vector<Line> body;          // up to the last line that is not blank
    std::vector<std::string> blank;  // the blank lines after it
    // Folded key name -> body indices of its live lines, first first.
    std::unordered_map<std::string, std::vector<size_t>> keys;
  };
  const Section *Find(std::string_view section) const;
  Section &FindOrAdd(std::string_view section);
  static void AddLine(Section &s, std::string text);

  std::vector<Section> sections_;                  // sections_[0] holds the lines before any section
  std::unordered_map<std::string, size_t> index_;  // folded name -> first section of that name
  bool crlf_ = false;
  bool bom_ = false;
};
