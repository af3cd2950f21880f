// The five pages of the configuration screen: every item with its settings
// key, its values and their texts, and what SELECT does to it.
#include <cstdio>

#include "config/config_local.h"
#include "settings/option_block.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

namespace {

constexpr ConfigItem kGeneral[] = {
    {"GAME MODE", "GAMESTYLE", ItemKind::Values, {"5KEY", "7KEY", "AUTO SELECT"}, 3},
    {"COMBO", "COMBOTYPE", ItemKind::Values, {"NONE", "So", "YeLL", "YELL"}, 4},
    {"LIST TYPE", "LISTTYPE", ItemKind::Values, {"KVO ENHANCED", "CLASSIC"}, 2},
    {"MUSIC SORT", "MSORT", ItemKind::MusicSort, {}, 0},
    {"GROUP SORT", "ISORT", ItemKind::GroupSort, {}, 0},
    {"SCORE SAVE", "RANKING", ItemKind::Values, {"ON", "OFF"}, 2},
    {"BMS PREVIEW", "PREVIEW", ItemKind::Values, {"ON", "OFF"}, 2},
    {"DEFINE KEYS", "", ItemKind::DefineKeys, {}, 0},
};

// SCRATCH holds both sides: 2 for player 1's scratch on the right, 1 for
// player 2's.
constexpr ConfigItem kLayout[] = {
    {"BGA STYLE", "BGA", ItemKind::Values, {"NONE", "STANDARD", "FILL", "FILL [WIDTH]", "FILL [HEIGHT]", "TILE"}, 6},
    {"COMBO SIZE", "COMBOSIZE", ItemKind::Values, {"BIG", "SMALL"}, 2},
    {"JUDGE POSITION", "", ItemKind::JudgePosition, {}, 0},
    {"HALF MODE", "HALF", ItemKind::Values,
     {"NO HALF", "5KEY-HALF / 7KEY-SEPARATED", "5KEY-SEPARATED / 7KEY-HALF", "ALWAYS HALF"}, 4},
    {"1P SCRATCH", "SCRATCH", ItemKind::Values, {"LEFT", "RIGHT"}, 2, 2},
    {"2P SCRATCH", "SCRATCH", ItemKind::Values, {"LEFT", "RIGHT"}, 2, 1},
    {"PANEL", "PANEL", ItemKind::Values, {"ON", "OFF"}, 2},
    {"BACKGROUND", "BACKGROUND", ItemKind::Values, {"NO USE", "BGSKIN", "TITLEBGA"}, 3},
    {"DP POSITION", "DPSTYLE", ItemKind::Values, {"LEFT", "CENTER"}, 2},
    {"SKIN SET", "SKIN", ItemKind::Skin, {}, 0},
};

constexpr ConfigItem kMisc[] = {
    {"AUTO SCRATCH", "AUTOSCRATCH", ItemKind::Values, {"DISABLE", "1P", "2P", "1P & 2P"}, 4},
    {"GAUGE LEVEL", "GAUGELEVEL", ItemKind::Values, {"EASY", "NORMAL", "HARD", "CRUEL", "VERYEASY"}, 5},
    {"CLEAR CHECK", "CLEARCHECK", ItemKind::Values, {"ENABLE", "DISABLE"}, 2},
    {"1P TO DP METHOD", "DPMETHOD", ItemKind::Values, {"DIVIDE", "COPY", "COPY & MIRROR"}, 3},
    {"SURVIVAL", "SURVIVAL", ItemKind::Values, {"DISABLE", "ENABLE"}, 2},
    {"CLOCK", "CLOCK", ItemKind::Values, {"DISABLE", "ENABLE"}, 2},
    {"SCORE FILE", "SCOREFOLDER", ItemKind::Values, {"EACH FOLDER", "SCORE_FILES FOLDER"}, 2},
    // The file keeps the rule's number, 1 or 2.
    {"LONG NOTE DEFAULT", "LNTYPEDEFAULT", ItemKind::Values, {"HEAD & TAIL", "FILLED RUNS"}, 2},
};

constexpr ConfigItem kSystem[] = {
    {"SCREEN MODE", "FULLSCREEN", ItemKind::Values, {"WINDOW", "FULLSCREEN"}, 2},
    {"SCREEN DEPTH", "DEPTH", ItemKind::Depth, {}, 0},
    {"3D EFFECTS", "HWEFFECT", ItemKind::Values, {"DISABLE", "ENABLE"}, 2},
    {"VIDEOFILE BGA", "MOVIE", ItemKind::Values, {"HIGH QUALITY", "NORMAL QUALITY", "LOW QUALITY", "DISABLE"}, 4},
    {"SOUND QUALITY", "SOUND", ItemKind::Values, {"44Khz STEREO", "44Khz MONO", "22Khz STEREO", "22Khz MONO"}, 4},
    {"SCREEN BUFFERING", "BUFFER", ItemKind::Values, {"DOUBLE", "TRIPLE"}, 2},
    {"DRAWING METHOD", "FLIP", ItemKind::Values, {"VSYNC", "VSYNC & WAITLESS", "COPY", "COPY & WAITLESS"}, 4},
};

std::string SignedMs(int v) {
  char text[16];
  std::snprintf(text, sizeof text, v ? "%+d ms" : "0 ms", v);
  return text;
}
std::string Ms(int v) { return std::to_string(v) + " ms"; }
// Thousandths of the lane height as a percentage.
std::string Thousandths(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d %%", v / 10, v % 10);
  return text;
}

// The two covers together leave at least a tenth of the lanes open.
int CoverWithin(int v, int other) { return v < 0 ? 0 : v > kLaneCoverMax - other ? kLaneCoverMax - other : v; }
int CoverTopWithin(int v) { return CoverWithin(v, laneCoverBottom); }
int CoverBottomWithin(int v) { return CoverWithin(v, laneCoverTop); }

constexpr ConfigItem kTiming[] = {
    {"JUDGE OFFSET", "JUDGEOFFSET", ItemKind::Range, {}, 0, 0, SignedMs},
    {"DISPLAY OFFSET", "DISPLAYOFFSET", ItemKind::Range, {}, 0, 0, SignedMs},
    {"FAST/SLOW", "FASTSLOW", ItemKind::Values, {"OFF", "ON"}, 2},
    {"SCROLL MODE", "SCROLLMODE", ItemKind::Values,
     {"SPEED LADDER", "TIME AT START BPM", "TIME AT MAIN BPM", "TIME AT MAX BPM", "CONSTANT TIME"}, 5},
    {"SCROLL TIME", "SCROLLTIME", ItemKind::Range, {}, 0, 0, Ms},
    {"LANE COVER", "LANECOVER", ItemKind::Range, {}, 0, 0, Thousandths, CoverTopWithin},
    {"LANE LIFT", "LANELIFT", ItemKind::Range, {}, 0, 0, Thousandths, CoverBottomWithin},
    {"JUDGE CALIBRATION", "", ItemKind::Calibration, {}, 0, 0, nullptr, nullptr, CalibrationMode::Judge},
    {"DISPLAY CALIBRATION", "", ItemKind::Calibration, {}, 0, 0, nullptr, nullptr, CalibrationMode::Display},
};

template <size_t N>
constexpr ConfigPage Page(const char *name, const ConfigItem (&items)[N]) {
  return ConfigPage{name, items, static_cast<int>(N)};
}

constexpr const char *kSortKeys[6] = {"NONE", "NAME", "GENRE", "ARTIST", "TEMPO", "LEVEL"};
constexpr int kHighestSortCode = 11;

}  // namespace

const std::array<ConfigPage, kConfigPages> configPages = {
    Page("GENERAL", kGeneral), Page("LAYOUT", kLayout), Page("MISC.", kMisc), Page("SYSTEM", kSystem),
    Page("TIMING", kTiming)};

std::string SortCodeText(int code) {
  if (code < 0 || code > kHighestSortCode) return "";
  if (code == 0) return kSortKeys[0];
  return std::string(kSortKeys[code % 6]) + (code < 6 ? " [+]" : " [-]");
}

int NextSortCode(int code, bool withLevel) {
  // Ascending 1-5, descending 7-11; 6 (NONE descending) is never stepped to.
  const int last = withLevel ? kHighestSortCode : kHighestSortCode - 1;
  if (code < 0 || code >= last) return 0;
  int next = code + 1;
  if (next == 6 || (!withLevel && next == 5)) next = 7;
  return next;
}

namespace {
// Values are counted from the key's lowest value when it has one.
int FirstValue(const SettingsKey &key) { return key.lowest == INT32_MIN ? 0 : key.lowest; }
}  // namespace

int ConfigItemValue(const ConfigItem &item) {
  const SettingsKey *key = FindSettingsKey(item.key);
  if (!key) return 0;
  const int v = SettingsKeyNumber(*key);
  if (item.bit) return (v & item.bit) ? 1 : 0;
  return item.kind == ItemKind::Values ? v - FirstValue(*key) : v;
}

void SetConfigItemValue(const ConfigItem &item, int value) {
  const SettingsKey *key = FindSettingsKey(item.key);
  if (!key) return;
  if (item.bit) {
    const int v = SettingsKeyNumber(*key);
    SetSettingsKeyNumber(*key, value ? v | item.bit : v & ~item.bit);
  } else if (item.kind == ItemKind::Values) {
    SetSettingsKeyNumber(*key, FirstValue(*key) + value);
  } else {
    SetSettingsKeyNumber(*key, item.within ? item.within(value) : value);
  }
}

ConfigRange ConfigItemRange(const ConfigItem &item) {
  const SettingsKey *key = FindSettingsKey(item.key);
  if (!key) return {0, 0, 1};
  return {key->lowest, key->highest, key->adjustStep};
}

std::string ConfigValueText(const ConfigItem &item) {
  const int v = ConfigItemValue(item);
  switch (item.kind) {
    case ItemKind::Values:
      return v >= 0 && v < item.count ? item.texts[v] : "";
    case ItemKind::Depth:
      return v == 8 ? "256 COLOR" : v == 16 ? "65536 COLOR" : "";
    case ItemKind::MusicSort:
    case ItemKind::GroupSort:
      return SortCodeText(v);
    case ItemKind::Skin:
      if (configState.skinIndex >= 0 && configState.skinIndex < static_cast<int>(configState.skins.size()))
        return configState.skins[configState.skinIndex];
      return "";
    case ItemKind::Range:
      return item.show ? item.show(v) : std::to_string(v);
    case ItemKind::DefineKeys:
    case ItemKind::JudgePosition:
    case ItemKind::Calibration:
      return "";
  }
  return "";
}

int SortSignature() { return options.groupSort + 10 * options.musicSort + 100 * options.listType; }
