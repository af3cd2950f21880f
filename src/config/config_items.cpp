// The five pages of the configuration screen: every item with its settings
// key, its values and their texts, and what SELECT does to it.
#include <cstdio>

#include "config/config_local.h"
#include "settings/option_block.h"
#include "settings/settings.h"

namespace {

// Reads and writes one field of the option block as an int.
#define OPTION(field)                                                                   \
  [] { return static_cast<int>(options.field); },                                       \
      [](int v) { options.field = static_cast<decltype(options.field)>(v); }
#define NO_OPTION [] { return 0; }, [](int) {}

constexpr ConfigItem kGeneral[] = {
    {"GAME MODE", "GAMESTYLE", ItemKind::Values, OPTION(gameStyle), {"5KEY", "7KEY", "AUTO SELECT"}, 3},
    {"COMBO", "COMBOTYPE", ItemKind::Values, OPTION(comboType), {"NONE", "So", "YeLL", "YELL"}, 4},
    {"LIST TYPE", "LISTTYPE", ItemKind::Values, OPTION(listType), {"KVO ENHANCED", "CLASSIC"}, 2},
    {"MUSIC SORT", "MSORT", ItemKind::MusicSort, OPTION(musicSort), {}, 0},
    {"GROUP SORT", "ISORT", ItemKind::GroupSort, OPTION(groupSort), {}, 0},
    {"SCORE SAVE", "RANKING", ItemKind::Values, OPTION(ranking), {"ON", "OFF"}, 2},
    {"BMS PREVIEW", "PREVIEW", ItemKind::Values, OPTION(preview), {"ON", "OFF"}, 2},
    {"DEFINE KEYS", "", ItemKind::DefineKeys, NO_OPTION, {}, 0},
};

constexpr ConfigItem kLayout[] = {
    {"BGA STYLE", "BGA", ItemKind::Values, OPTION(bgaStyle),
     {"NONE", "STANDARD", "FILL", "FILL [WIDTH]", "FILL [HEIGHT]", "TILE"}, 6},
    {"COMBO SIZE", "COMBOSIZE", ItemKind::Values, OPTION(comboSize), {"BIG", "SMALL"}, 2},
    {"JUDGE POSITION", "", ItemKind::JudgePosition, NO_OPTION, {}, 0},
    {"HALF MODE", "HALF", ItemKind::Values, OPTION(half),
     {"NO HALF", "5KEY-HALF / 7KEY-SEPARATED", "5KEY-SEPARATED / 7KEY-HALF", "ALWAYS HALF"}, 4},
    {"1P SCRATCH", "SCRATCH", ItemKind::Values, OPTION(scratchRight1P), {"LEFT", "RIGHT"}, 2},
    {"2P SCRATCH", "SCRATCH", ItemKind::Values, OPTION(scratchRight2P), {"LEFT", "RIGHT"}, 2},
    {"PANEL", "PANEL", ItemKind::Values, OPTION(panel), {"ON", "OFF"}, 2},
    {"BACKGROUND", "BACKGROUND", ItemKind::Values, OPTION(background), {"NO USE", "BGSKIN", "TITLEBGA"}, 3},
    {"DP POSITION", "DPSTYLE", ItemKind::Values, OPTION(dpStyle), {"LEFT", "CENTER"}, 2},
    {"SKIN SET", "SKIN", ItemKind::Skin, NO_OPTION, {}, 0},
};

constexpr ConfigItem kMisc[] = {
    {"AUTO SCRATCH", "AUTOSCRATCH", ItemKind::Values, OPTION(autoScratch), {"DISABLE", "1P", "2P", "1P & 2P"}, 4},
    {"GAUGE LEVEL", "GAUGELEVEL", ItemKind::Values, OPTION(gaugeLevel),
     {"EASY", "NORMAL", "HARD", "CRUEL", "VERYEASY"}, 5},
    {"CLEAR CHECK", "CLEARCHECK", ItemKind::Values, OPTION(clearCheck), {"ENABLE", "DISABLE"}, 2},
    {"1P TO DP METHOD", "DPMETHOD", ItemKind::Values, OPTION(dpMethod), {"DIVIDE", "COPY", "COPY & MIRROR"}, 3},
    {"SURVIVAL", "SURVIVAL", ItemKind::Values, OPTION(survival), {"DISABLE", "ENABLE"}, 2},
    {"CLOCK", "CLOCK", ItemKind::Values, OPTION(clock), {"DISABLE", "ENABLE"}, 2},
    {"SCORE FILE", "SCOREFOLDER", ItemKind::Values, OPTION(scoreFolder), {"EACH FOLDER", "SCORE_FILES FOLDER"}, 2},
    // Shown from 0; the file keeps the rule's number, 1 or 2.
    {"LONG NOTE DEFAULT", "LNTYPEDEFAULT", ItemKind::Values,
     [] { return options.lnTypeDefault == kLnTypeRuns ? 1 : 0; },
     [](int v) { options.lnTypeDefault = v == 1 ? kLnTypeRuns : kLnTypePairs; }, {"HEAD & TAIL", "FILLED RUNS"}, 2},
};

constexpr ConfigItem kSystem[] = {
    {"SCREEN MODE", "FULLSCREEN", ItemKind::Values, OPTION(fullScreen), {"WINDOW", "FULLSCREEN"}, 2},
    {"SCREEN DEPTH", "DEPTH", ItemKind::Depth, OPTION(depth), {}, 0},
    {"3D EFFECTS", "HWEFFECT", ItemKind::Values, OPTION(hwEffect), {"DISABLE", "ENABLE"}, 2},
    {"VIDEOFILE BGA", "MOVIE", ItemKind::Values, OPTION(movie),
     {"HIGH QUALITY", "NORMAL QUALITY", "LOW QUALITY", "DISABLE"}, 4},
    {"SOUND QUALITY", "SOUND", ItemKind::Values, OPTION(sound),
     {"44Khz STEREO", "44Khz MONO", "22Khz STEREO", "22Khz MONO"}, 4},
    {"SCREEN BUFFERING", "BUFFER", ItemKind::Values, OPTION(buffer), {"DOUBLE", "TRIPLE"}, 2},
    {"DRAWING METHOD", "FLIP", ItemKind::Values, OPTION(flip),
     {"VSYNC", "VSYNC & WAITLESS", "COPY", "COPY & WAITLESS"}, 4},
};

// Reads and writes one int32_t setting of settings/settings.h.
#define SETTING(name) [] { return static_cast<int>(name); }, [](int v) { name = v; }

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
void SetCoverTop(int v) { laneCoverTop = CoverWithin(v, laneCoverBottom); }
void SetCoverBottom(int v) { laneCoverBottom = CoverWithin(v, laneCoverTop); }

constexpr ConfigItem kTiming[] = {
    {"JUDGE OFFSET", "JUDGEOFFSET", ItemKind::Range, SETTING(judgeOffsetMs), {}, 0, -kOffsetLimitMs, kOffsetLimitMs, 1,
     SignedMs},
    {"DISPLAY OFFSET", "DISPLAYOFFSET", ItemKind::Range, SETTING(displayOffsetMs), {}, 0, -kOffsetLimitMs,
     kOffsetLimitMs, 1, SignedMs},
    {"FAST/SLOW", "FASTSLOW", ItemKind::Values, SETTING(fastSlowShown), {"OFF", "ON"}, 2},
    {"SCROLL MODE", "SCROLLMODE", ItemKind::Values, SETTING(scrollMode),
     {"SPEED LADDER", "TIME AT START BPM", "TIME AT MAIN BPM", "TIME AT MAX BPM", "CONSTANT TIME"}, 5},
    {"SCROLL TIME", "SCROLLTIME", ItemKind::Range, SETTING(scrollTimeMs), {}, 0, kScrollTimeMinMs, kScrollTimeMaxMs,
     kScrollTimeStepMs, Ms},
    {"LANE COVER", "LANECOVER", ItemKind::Range, [] { return static_cast<int>(laneCoverTop); }, SetCoverTop, {}, 0, 0,
     kLaneCoverMax, kLaneCoverStep, Thousandths},
    {"LANE LIFT", "LANELIFT", ItemKind::Range, [] { return static_cast<int>(laneCoverBottom); }, SetCoverBottom, {}, 0,
     0, kLaneCoverMax, kLaneCoverStep, Thousandths},
    {"JUDGE CALIBRATION", "", ItemKind::Calibration, NO_OPTION, {}, 0, static_cast<int>(CalibrationMode::Judge)},
    {"DISPLAY CALIBRATION", "", ItemKind::Calibration, NO_OPTION, {}, 0, static_cast<int>(CalibrationMode::Display)},
};

#undef OPTION
#undef NO_OPTION
#undef SETTING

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

std::string ConfigValueText(const ConfigItem &item) {
  const int v = item.get();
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
