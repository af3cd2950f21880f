// The keys of kvo.ini that hold one value each, as one table: the reader, the
// writer and the tests walk it, so a new key is one line of the table. The
// key bindings ([KEYCFG], ten numbers a key) and the materials folder ([PATH],
// a path beside the program) have shapes of their own and stay outside it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// How a key's text in the file becomes its value.
enum class SettingsType : uint8_t {
  kNumber,    // a decimal number; one of lowest, lowest + step, ... highest, else `outside`
  kFlag,      // a decimal number; anything but 0 is 1
  kText,      // at most `highest` characters; empty reads as `text`
  kSpeed,     // a scroll speed of the speed ladder other than its two ends, else 1.0
  kConstant,  // `text` is written; never read
};

// When the writer puts the key into the file.
enum class SettingsWrite : uint8_t {
  kAlways,
  kNever,       // read only
  kWithWindow,  // only with a window rectangle to store (a normal window)
  kPositive,    // only when the value is above 0; otherwise the file keeps what it has
  kUsed,        // once the value is not its default or the file holds the key: a file that
                // never used a newer option stays as it was
};

// A value kept in more than one field (or computed): read and written
// through functions. Values are in the file's unit.
struct SettingsAccessor {
  int32_t (*get)();
  void (*set)(int32_t);
};

// Where a key's value lives. An int8_t field takes the low byte of the
// file's number before the range check.
using SettingsField = std::variant<std::monostate, int8_t *, int32_t *, float *, std::span<char>, SettingsAccessor>;

struct SettingsKey {
  const char *section;
  const char *key;
  SettingsType type;
  SettingsField field;
  int32_t fallback = 0;           // the default in the field's unit; also taken for a missing key
  int32_t lowest = INT32_MIN;     // numbers: the accepted values, in the file's unit
  int32_t highest = INT32_MAX;    // numbers: highest accepted; text: longest
  int32_t outside = 0;            // numbers: what a value outside the range reads as, in the field's unit
  int32_t step = 1;               // numbers: accepted values are lowest + a multiple of step
  int32_t unit = 1;               // numbers: the field holds the file's value times this
  SettingsWrite write = SettingsWrite::kAlways;
  const char *text = "";          // text and constants: the default text
  bool zeroIsDefault = false;     // numbers: 0 in the file reads as the default
  int32_t adjustStep = 1;         // numbers: how far one press of a cursor key moves the value
};

// Every single-value key, in the order the writer puts new keys into the file.
std::span<const SettingsKey> SettingsKeys();

// The key named `key` in `section`, or nullptr when the table has none.
const SettingsKey *FindSettingsKey(std::string_view key, std::string_view section = "KVO");
// A number or flag key's value in the file's unit (0 for other types), and
// setting it as is: the caller keeps it within the key's range.
int32_t SettingsKeyNumber(const SettingsKey &key);
void SetSettingsKeyNumber(const SettingsKey &key, int32_t value);

// The text the writer stores for `key` from its field now.
std::string SettingsKeyText(const SettingsKey &key);
// Sets `key`'s field from the text found in the file; `present` is false when
// the file does not hold the key (the field takes the default).
void ReadSettingsKey(const SettingsKey &key, std::string_view text, bool present);
// Sets `key`'s field to its default.
inline void ResetSettingsKey(const SettingsKey &key) { ReadSettingsKey(key, {}, false); }
