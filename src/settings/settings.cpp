// Reading and writing kvo.ini: the option block, the window rectangle, the
// message positions, the key bindings and the materials folder.
#include "settings/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "input/default_bindings.h"
#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "settings/settings_keys.h"
#include "settings/step_speed.h"

std::array<int32_t, 3> messagePositions = kDefaultMessagePositions;
std::string materialsFolder;
int32_t resourceBudgetMb = 0;
int32_t scrollMode = kScrollLadder;
int32_t scrollTimeMs = kScrollTimeDefaultMs;
int32_t laneCoverTop = 0;
int32_t laneCoverBottom = 0;
int32_t judgeOffsetMs = 0;
int32_t displayOffsetMs = 0;
int32_t fastSlowShown = 0;
int32_t scalingMode = 0;

int32_t ClampOffsetMs(int32_t ms) { return std::clamp(ms, -kOffsetLimitMs, kOffsetLimitMs); }

namespace {

WindowRectProvider windowRectProvider = nullptr;

using T = SettingsType;
using W = SettingsWrite;

int32_t Scratch() { return options.scratchRight1P * 2 + options.scratchRight2P; }
// Bit value 2: player 1's scratch on the right; 1: player 2's.
void SetScratch(int32_t v) {
  options.scratchRight1P = (v & 2) ? 1 : 0;
  options.scratchRight2P = v & 1;
}

// A byte option with a highest allowed value: anything above it, or below 0
// (which no consumer can index with), becomes 0.
constexpr SettingsKey Limited(const char *key, int8_t *field, int32_t highest) {
  return {"KVO", key, T::kNumber, field, 0, 0, highest, 0};
}
constexpr SettingsKey Byte(const char *key, int8_t *field, int32_t fallback = 0) {
  return {"KVO", key, T::kNumber, field, fallback};
}
constexpr SettingsKey Window(const char *key, int32_t *field, int32_t fallback, bool zeroIsDefault) {
  SettingsKey k{"KVO", key, T::kNumber, field, fallback};
  k.write = W::kWithWindow;
  k.zeroIsDefault = zeroIsDefault;
  return k;
}
// A newer option: a number in a range (outside it, the default), written
// once used.
constexpr SettingsKey Newer(const char *key, int32_t *field, int32_t fallback, int32_t lowest, int32_t highest,
                            int32_t adjustStep = 1) {
  SettingsKey k{"KVO", key, T::kNumber, field, fallback, lowest, highest, fallback};
  k.write = W::kUsed;
  k.adjustStep = adjustStep;
  return k;
}
constexpr SettingsKey Position(const char *key, int32_t *field, int32_t fallback) {
  // Stored in tens of pixels, 4-40.
  SettingsKey k{"POSITION", key, T::kNumber, field, fallback, 4, 40, fallback};
  k.unit = 10;
  return k;
}

constexpr SettingsKey kKeys[] = {
    {"KVO", "VERSION", T::kConstant, {}, 0, 0, 0, 0, 1, 1, W::kAlways, "1500"},
    Byte("GAMESTYLE", &options.gameStyle, 1),
    Byte("GAUGELEVEL", &options.gaugeLevel),
    Byte("CLEARCHECK", &options.clearCheck),
    Byte("DPMETHOD", &options.dpMethod),
    Byte("SURVIVAL", &options.survival),
    Byte("COMBOTYPE", &options.comboType, 1),
    Byte("LISTTYPE", &options.listType),
    Byte("MSORT", &options.musicSort),
    Byte("ISORT", &options.groupSort),
    Byte("RANKING", &options.ranking),
    Byte("PREVIEW", &options.preview),
    Byte("COMBOSIZE", &options.comboSize, 1),
    Byte("HALF", &options.half),
    {"KVO", "SCRATCH", T::kNumber, SettingsAccessor{Scratch, SetScratch}, 1, 0, 3, 0},
    Byte("BGA", &options.bgaStyle, 1),
    Byte("PANEL", &options.panel),
    Byte("BACKGROUND", &options.background),
    Byte("DPSTYLE", &options.dpStyle),
    {"KVO", "SKIN", T::kText, std::span<char>(options.skin), 0, 0, 254, 0, 1, 1, W::kAlways, "default.rsk"},
    {"KVO", "FULLSCREEN", T::kFlag, &options.fullScreen, 1},
    {"KVO", "HWEFFECT", T::kFlag, &options.hwEffect, 0},
    {"KVO", "DEPTH", T::kNumber, &options.depth, 16, 8, 16, 16, 8},  // 8 or 16
    Byte("SOUND", &options.sound),
    Limited("FLIP", &options.flip, 3),
    Limited("BUFFER", &options.buffer, 1),
    {"KVO", "SBLIVE", T::kNumber, &options.sbLive, 0, 0, 1, 0, 1, 1, W::kNever},
    {"KVO", "NAME", T::kText, std::span<char>(options.name), 0, 0, 4},
    Byte("NOTE", &options.note),
    Byte("VIEW", &options.view),
    Limited("CLOCK", &options.clock, 1),
    Limited("SCOREFOLDER", &options.scoreFolder, 1),
    Limited("MOVIE", &options.movie, 3),
    Limited("AUTOSCRATCH", &options.autoScratch, 3),
    Window("X", &playModifiers.x, 15, false),
    Window("Y", &playModifiers.y, 32, false),
    Window("WIDTH", &playModifiers.width, 640, true),
    Window("HEIGHT", &playModifiers.height, 480, true),
    {"KVO", "SPEED1", T::kSpeed, &options.speed1, 1},
    {"KVO", "SPEED2", T::kSpeed, &options.speed2, 1},
    // Megabytes a chart's key sounds and pictures may take; 0: a quarter of the memory.
    {"KVO", "RESOURCEBUDGET", T::kNumber, &resourceBudgetMb, 0, 0, INT32_MAX, 0, 1, 1, W::kPositive},
    // The note speed from the visible time, and the lane covers (settings.h).
    Newer("SCROLLMODE", &scrollMode, kScrollLadder, 0, kScrollModeHighest),
    Newer("SCROLLTIME", &scrollTimeMs, kScrollTimeDefaultMs, kScrollTimeMinMs, kScrollTimeMaxMs, kScrollTimeStepMs),
    Newer("LANECOVER", &laneCoverTop, 0, 0, kLaneCoverMax, kLaneCoverStep),
    Newer("LANELIFT", &laneCoverBottom, 0, 0, kLaneCoverMax, kLaneCoverStep),
    // The judge and display offsets in ms and the FAST/SLOW label.
    Newer("JUDGEOFFSET", &judgeOffsetMs, 0, -kOffsetLimitMs, kOffsetLimitMs),
    Newer("DISPLAYOFFSET", &displayOffsetMs, 0, -kOffsetLimitMs, kOffsetLimitMs),
    {"KVO", "FASTSLOW", T::kFlag, &fastSlowShown, 0, INT32_MIN, INT32_MAX, 0, 1, 1, W::kUsed},
    // How the picture fills a window of another size (settings.h).
    Newer("SCALING", &scalingMode, 0, 0, kScalingHighest),
    // The long-note rule of a chart without #LNTYPE: 1 or 2, anything else 1.
    {"KVO", "LNTYPEDEFAULT", T::kNumber, &options.lnTypeDefault, kLnTypePairs, kLnTypePairs, kLnTypeRuns,
     kLnTypePairs, 1, 1, W::kUsed},
    Position("1", &messagePositions[0], kDefaultMessagePositions[0]),
    Position("2", &messagePositions[1], kDefaultMessagePositions[1]),
    Position("3", &messagePositions[2], kDefaultMessagePositions[2]),
};

// The profile rule: a value read with room for `size` keeps size - 3 characters.
std::string_view Cut(std::string_view text, size_t size) { return text.substr(0, size > 3 ? size - 3 : 0); }

int32_t NumberOf(const SettingsKey &k) {
  return std::visit(
      [&k](auto field) -> int32_t {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, int8_t *> || std::is_same_v<F, int32_t *>) {
          return *field / k.unit;
        } else if constexpr (std::is_same_v<F, SettingsAccessor>) {
          return field.get();
        } else {
          return 0;
        }
      },
      k.field);
}

void SetNumber(const SettingsKey &k, int32_t v) {
  std::visit(
      [v](auto field) {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, int8_t *>) {
          *field = static_cast<int8_t>(v);
        } else if constexpr (std::is_same_v<F, int32_t *>) {
          *field = v;
        } else if constexpr (std::is_same_v<F, SettingsAccessor>) {
          field.set(v);
        }
      },
      k.field);
}

void SetText(std::span<char> field, std::string_view text) {
  size_t n = text.size() < field.size() - 1 ? text.size() : field.size() - 1;
  std::fill(field.begin(), field.end(), '\0');
  std::memcpy(field.data(), text.data(), n);
}

// A stored speed is kept only when it is a step of the ladder other than its
// two ends; anything else is 1.0.
float ReadSpeed(std::string_view cut) {
  std::string text(cut);
  if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
  float v = static_cast<float>(std::strtod(text.c_str(), nullptr));
  if (v == 0.0f) v = 1.0f;
  if (!std::isfinite(v) || StepSpeed(v, false) == v || StepSpeed(v, true) == v) v = 1.0f;
  return v;
}

bool Accepted(const SettingsKey &k, int64_t v) {
  return v >= k.lowest && v <= k.highest && (v - k.lowest) % k.step == 0;
}

// KEYCFG n: up to ten numbers replacing the action's first bindings.
void ReadBindings(const ProfileDocument &doc) {
  DefaultBindings();
  for (int a = 0; a < kActionCount; ++a) {
    std::string value;
    ProfileGet(doc, "KEYCFG", std::to_string(a + 1), value);
    std::string text(Cut(value, 256));
    const char *p = text.c_str();
    int count = 0;
    while (count < kBindingsPerAction) {
      char *end;
      long v = std::strtol(p, &end, 10);
      if (end == p) break;
      if (v > INT32_MAX) v = INT32_MAX;
      if (v < INT32_MIN) v = INT32_MIN;
      actionBindings[a].codes[count++] = static_cast<int32_t>(v);
      p = end;
    }
    if (count > 0 && actionBindings[a].codes[count - 1] == -1) actionBindings[a].codes[count - 1] = 0;
  }
}

std::string DefaultMaterialsFolder() { return programFolder + "Materials/"; }

void ReadMaterials(const ProfileDocument &doc) {
  std::string value;
  ProfileGet(doc, "PATH", "MATERIALS", value);
  std::string text(Cut(value, 1024));  // up to 1021 characters
  if (text.empty()) {
    materialsFolder = DefaultMaterialsFolder();
    return;
  }
  for (char &c : text)
    if (c == '\\') c = '/';
  if (!IsFullPath(text)) text = programFolder + text;
  if (text.back() != '/') text += '/';
  materialsFolder = text;
}

}  // namespace

std::span<const SettingsKey> SettingsKeys() { return kKeys; }

const SettingsKey *FindSettingsKey(std::string_view key, std::string_view section) {
  for (const SettingsKey &k : kKeys)
    if (k.key == key && k.section == section) return &k;
  return nullptr;
}

int32_t SettingsKeyNumber(const SettingsKey &k) {
  return k.type == T::kNumber || k.type == T::kFlag ? NumberOf(k) : 0;
}

void SetSettingsKeyNumber(const SettingsKey &k, int32_t value) {
  if (k.type == T::kNumber || k.type == T::kFlag) SetNumber(k, static_cast<int32_t>(int64_t{value} * k.unit));
}

void ReadSettingsKey(const SettingsKey &k, std::string_view text, bool present) {
  switch (k.type) {
    case T::kConstant:
      return;
    case T::kText: {
      std::string_view v = Cut(text, static_cast<size_t>(k.highest) + 3);
      SetText(std::get<std::span<char>>(k.field), v.empty() ? std::string_view(k.text) : v);
      return;
    }
    case T::kSpeed:
      *std::get<float *>(k.field) = present ? ReadSpeed(Cut(text, 80)) : static_cast<float>(k.fallback);
      return;
    case T::kFlag:
      SetNumber(k, present ? ProfileTextToInt(Cut(text, 34)) != 0 : k.fallback);
      return;
    case T::kNumber:
      break;
  }
  if (!present) return SetNumber(k, k.fallback);
  int32_t v = ProfileTextToInt(Cut(text, 34));
  if (std::holds_alternative<int8_t *>(k.field)) v = static_cast<int8_t>(v);
  if (k.zeroIsDefault && v == 0) return SetNumber(k, k.fallback);
  if (!Accepted(k, v)) return SetNumber(k, k.outside);
  SetNumber(k, static_cast<int32_t>(int64_t{v} * k.unit));
}

std::string SettingsKeyText(const SettingsKey &k) {
  switch (k.type) {
    case T::kConstant:
      return k.text;
    case T::kText: {
      std::span<char> field = std::get<std::span<char>>(k.field);
      return std::string(field.data(), strnlen(field.data(), field.size()));
    }
    case T::kSpeed: {
      char speed[64];
      std::snprintf(speed, sizeof speed, "%f", static_cast<double>(*std::get<float *>(k.field)));
      return speed;
    }
    case T::kFlag:
    case T::kNumber:
      break;
  }
  return std::to_string(NumberOf(k));
}

void ResetScrollSettings() {
  scrollMode = kScrollLadder;
  scrollTimeMs = kScrollTimeDefaultMs;
  laneCoverTop = laneCoverBottom = 0;
}

void SetWindowRectProvider(WindowRectProvider provider) { windowRectProvider = provider; }

bool ReadSettings(std::string_view path) {
  playModifiers = PlayModifiers{};
  options = OptionBlock{};
  ProfileDocument doc;
  bool read = LoadProfile(path, doc);
  // Every option starts at its default, and a key the file does not hold
  // keeps it: a hand-written file that sets two options changes only those.
  for (const SettingsKey &k : kKeys) {
    std::string value;
    bool present = ProfileGet(doc, k.section, k.key, value);
    ReadSettingsKey(k, value, present);
  }
  options.keyStyle = options.gameStyle;
  SetLoadBudget(int64_t{resourceBudgetMb} << 20);
  ReadBindings(doc);
  ReadMaterials(doc);
  return read;
}

void WriteSettings() {
  ProfileDocument doc;
  LoadProfile(settingsPath, doc);
  WindowRect rect{};
  const bool window = !fullScreen && windowRectProvider && windowRectProvider(rect);
  if (window) {
    playModifiers.x = rect.x;
    playModifiers.y = rect.y;
    playModifiers.width = rect.width;
    playModifiers.height = rect.height;
  }
  for (const SettingsKey &k : kKeys) {
    if (k.write == W::kNever || (k.write == W::kWithWindow && !window)) continue;
    if (k.write == W::kPositive && NumberOf(k) <= 0) continue;
    std::string held;
    if (k.write == W::kUsed && NumberOf(k) == k.fallback && !ProfileGet(doc, k.section, k.key, held)) continue;
    ProfileSet(doc, k.section, k.key, SettingsKeyText(k));
  }
  for (int a = 0; a < kActionCount; ++a) {
    std::string line;
    for (int b = 0; b < kBindingsPerAction; ++b) {
      if (b) line += ' ';
      line += std::to_string(actionBindings[a].codes[b]);
    }
    ProfileSet(doc, "KEYCFG", std::to_string(a + 1), line);
  }
  // The materials folder goes where the reader looks for it; the default
  // (beside the program) is not pinned into the file.
  if (!materialsFolder.empty() && materialsFolder != DefaultMaterialsFolder())
    ProfileSet(doc, "PATH", "MATERIALS", materialsFolder);
  SaveProfile(settingsPath, doc);
}
