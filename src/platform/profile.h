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
// Loads `path` (false and an empty document when it cannot be read).
bool LoadProfile(std::string_view path, ProfileDocument &doc);
bool SaveProfile(std::string_view path, const ProfileDocument &doc);
// Finds a value; false when the section or key is missing.
bool ProfileGet(const ProfileDocument &doc, std::string_view section, std::string_view key,
                std::string &value);
// Sets or deletes a key in memory. Line breaks in names and values are dropped
// so a value can never add lines; ']' in a section name and '=' in a key are
// dropped as well.
void ProfileSet(ProfileDocument &doc, std::string_view section, std::string_view key, std::string_view value);
void ProfileDelete(ProfileDocument &doc, std::string_view section, std::string_view key);
// The decimal reading of ReadProfileInt applied to a text.
int32_t ProfileTextToInt(std::string_view text);
