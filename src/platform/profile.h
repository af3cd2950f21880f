// Profile files: "[section]" lines and "key=value" lines, as the settings file
// and the skin and sound files use them. Sections and keys compare without
// letter case; the first matching section and key count. Values lose the
// blanks around them and one pair of enclosing quotes. Writes keep every other
// line and its order, put a new key at the end of its section and a new
// section at the end of the file, and replace the file atomically.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads a text value: at most size - 3 characters of it; empty when missing.
std::string ReadProfileText(std::string_view section, std::string_view key, std::string_view path,
                            size_t size);
// Reads the text value (at most 31 characters) as a decimal number; 0 when
// missing or not a number. Values beyond 32 bits saturate.
int32_t ReadProfileInt(std::string_view section, std::string_view key, std::string_view path);
// Write or delete one key; 1 on success.
bool WriteProfileText(std::string_view section, std::string_view key, std::string_view value,
                      std::string_view path);
bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value, std::string_view path);
bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view path);

// A profile file held in memory, for readers of many keys and for writers of
// many keys at once (one file replacement for all of them).
struct ProfileLine {
  std::string text;  // the line as in the file, without its line ending
};
struct ProfileDocument {
  std::vector<ProfileLine> lines;
  bool crlf = false;  // the file's line ending, kept on writing
  bool bom = false;   // the file began with a UTF-8 byte-order mark
};
ProfileDocument ParseProfile(std::string_view text);
std::string SerializeProfile(const ProfileDocument &doc);
// Loads `path` (false and an empty document when it cannot be read or holds
// more than kMaxProfileBytes).
// `why` (when given) gets ReadWholeFile's reason.
bool LoadProfile(std::string_view path, ProfileDocument &doc, std::string *why = nullptr);
bool SaveProfile(std::string_view path, const ProfileDocument &doc);
// Finds a value; false when the section or key is missing.
bool ProfileGet(const ProfileDocument &doc, std::string_view section, std::string_view key,
                std::string &value);
// Sets or deletes a key in memory. Line breaks in names and values are dropped
// so a value can never add lines; ']' in a section name and '=' in a key are
// dropped as well.
void ProfileSet(ProfileDocument &doc, std::string_view section, std::string_view key, std::string_view value);
void ProfileDelete(ProfileDocument &doc, std::string_view section, std::string_view key);
// Largest profile file read (settings, skins, sound lists, score records,
// course files): room for a record of 50,000 ranking lines, which no save
// makes (a record keeps about a thousand), so a giant is refused, not loaded.
constexpr size_t kMaxProfileBytes = size_t{4} << 20;

// What one line of a profile file is: a "[section]" line gives its name, a
// key line its name and value (blanks around them dropped, quotes kept).
enum class ProfileLineKind { Other, Section, Key };
ProfileLineKind ClassifyProfileLine(std::string_view line, std::string_view &name, std::string_view &value);
// A value as read: one pair of enclosing quotes dropped.
std::string_view ProfileValueText(std::string_view value);
// The line ProfileSet writes for `key` and `value` (line breaks, '=' and a
// leading '[' taken out of the key, line breaks out of the value), and the
// section name it writes (line breaks and ']' taken out).
std::string ProfileKeyLine(std::string_view key, std::string_view value);
std::string ProfileSectionName(std::string_view section);
// Names compare as the profile reader compares them: blanks around them
// dropped, ASCII letters without case.
bool SameProfileName(std::string_view a, std::string_view b);

// The decimal reading of ReadProfileInt applied to a text.
int32_t ProfileTextToInt(std::string_view text);
