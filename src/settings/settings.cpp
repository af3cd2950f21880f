// Reading and writing kvo.ini: the option block, the window rectangle, the
// message positions, the key bindings and the materials folder.
#include "settings/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "chart/step_speed.h"
#include "input/default_bindings.h"
#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/profile.h"

std::array<int32_t, 3> messagePositions = kDefaultMessagePositions;
std::string materialsFolder;
int32_t resourceBudgetMb = 0;

namespace {

WindowRectProvider windowRectProvider = nullptr;

constexpr const char *kDefaultSkin = "default.rsk";

// Reads of one parsed file. `size` follows the profile rule: at most size - 3
// characters of a value are taken.
struct Reader {
  const ProfileDocument &doc;
  std::string Text(const char *section, const char *key, size_t size) const {
    std::string v;
    ProfileGet(doc, section, key, v);
    size_t keep = size > 3 ? size - 3 : 0;
    if (v.size() > keep) v.resize(keep);
    return v;
  }
  bool Has(const char *key) const {
    std::string v;
    return ProfileGet(doc, "KVO", key, v);
  }
  // A key the file does not hold reads as `fallback` (its default).
  int32_t Int(const char *key, int32_t fallback) const {
    return Has(key) ? ProfileTextToInt(Text("KVO", key, 34)) : fallback;
  }
  int8_t Byte(const char *key, int8_t fallback) const { return static_cast<int8_t>(Int(key, fallback)); }
};

// A byte option with a highest allowed value; anything above it (or below 0,
// which no consumer can index with) becomes 0.
int8_t Limited(const Reader &r, const char *key, int8_t highest, int8_t fallback) {
  int8_t v = r.Byte(key, fallback);
  return (v > highest || v < 0) ? int8_t{0} : v;
}

template <size_t N>
void CopyText(std::array<char, N> &field, std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  field.fill('\0');
  std::memcpy(field.data(), text.data(), n);
}

// A stored speed is kept only when it is a step of the ladder other than its
// two ends; anything else is 1.0.
float ReadSpeed(const Reader &r, const char *key) {
  std::string text = r.Text("KVO", key, 80);
  if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
  float v = static_cast<float>(std::strtod(text.c_str(), nullptr));
  if (v == 0.0f) v = 1.0f;
  if (!std::isfinite(v) || StepSpeed(v, false) == v || StepSpeed(v, true) == v) v = 1.0f;
  return v;
}

void SetDefaults() {
  options.fullScreen = 1;
  options.comboType = 1;
  options.gameStyle = 1;
  options.keyStyle = 1;
  options.bgaStyle = 1;
  options.scratchRight1P = 0;
  options.scratchRight2P = 1;
  options.comboSize = 1;
  options.hwEffect = 0;
  options.depth = 16;
  CopyText(options.skin, kDefaultSkin);
  options.speed1 = options.speed2 = 1.0f;
  playModifiers.x = 15;
  playModifiers.y = 32;
  playModifiers.width = 640;
  playModifiers.height = 480;
}

void ReadOptions(const Reader &r) {
  options.fullScreen = r.Int("FULLSCREEN", options.fullScreen) != 0;
  options.hwEffect = r.Int("HWEFFECT", options.hwEffect) != 0;
  int32_t depth = r.Int("DEPTH", options.depth);
  options.depth = (depth == 8 || depth == 16) ? depth : 16;
  options.comboType = r.Byte("COMBOTYPE", options.comboType);
  options.gameStyle = r.Byte("GAMESTYLE", options.gameStyle);
  options.keyStyle = options.gameStyle;
  options.dpStyle = r.Byte("DPSTYLE", options.dpStyle);
  options.listType = r.Byte("LISTTYPE", options.listType);
  options.groupSort = r.Byte("ISORT", options.groupSort);
  options.musicSort = r.Byte("MSORT", options.musicSort);
  options.preview = r.Byte("PREVIEW", options.preview);
  options.bgaStyle = r.Byte("BGA", options.bgaStyle);
  options.flip = Limited(r, "FLIP", 3, options.flip);
  options.buffer = Limited(r, "BUFFER", 1, options.buffer);
  options.sbLive = Limited(r, "SBLIVE", 1, options.sbLive);
  options.clock = Limited(r, "CLOCK", 1, options.clock);
  options.scoreFolder = Limited(r, "SCOREFOLDER", 1, options.scoreFolder);
  options.movie = Limited(r, "MOVIE", 3, options.movie);
  options.autoScratch = Limited(r, "AUTOSCRATCH", 3, options.autoScratch);
  options.comboSize = r.Byte("COMBOSIZE", options.comboSize);
  if (r.Has("SCRATCH")) options.scratchRight1P = options.scratchRight2P = 0;
  switch (r.Int("SCRATCH", -1)) {
    case 1:
      options.scratchRight2P = 1;
      break;
    case 2:
      options.scratchRight1P = 1;
      break;
    case 3:
      options.scratchRight1P = options.scratchRight2P = 1;
      break;
    default:
      break;  // 0 and unknown values: both on the left; no key: the defaults
  }
  options.panel = r.Byte("PANEL", options.panel);
  options.background = r.Byte("BACKGROUND", options.background);
  options.ranking = r.Byte("RANKING", options.ranking);
  options.sound = r.Byte("SOUND", options.sound);
  options.gaugeLevel = r.Byte("GAUGELEVEL", options.gaugeLevel);
  options.clearCheck = r.Byte("CLEARCHECK", options.clearCheck);
  options.dpMethod = r.Byte("DPMETHOD", options.dpMethod);
  options.survival = r.Byte("SURVIVAL", options.survival);
  options.half = r.Byte("HALF", options.half);
  options.note = r.Byte("NOTE", options.note);
  options.view = r.Byte("VIEW", options.view);
  std::string skin = r.Text("KVO", "SKIN", 257);  // up to 254 characters
  CopyText(options.skin, skin.empty() ? std::string(kDefaultSkin) : skin);
  options.speed1 = ReadSpeed(r, "SPEED1");
  options.speed2 = ReadSpeed(r, "SPEED2");
  CopyText(options.name, r.Text("KVO", "NAME", 7));  // up to four characters
  playModifiers.x = r.Int("X", playModifiers.x);
  playModifiers.y = r.Int("Y", playModifiers.y);
  playModifiers.width = r.Int("WIDTH", playModifiers.width);
  playModifiers.height = r.Int("HEIGHT", playModifiers.height);
  if (playModifiers.width == 0) playModifiers.width = 640;
  if (playModifiers.height == 0) playModifiers.height = 480;
}

// KEYCFG n: up to ten numbers replacing the action's first bindings.
void ReadBindings(const Reader &r) {
  DefaultBindings();
  for (int a = 0; a < kActionCount; ++a) {
    std::string text = r.Text("KEYCFG", std::to_string(a + 1).c_str(), 256);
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

void ReadPositions(const Reader &r) {
  messagePositions = kDefaultMessagePositions;
  for (int i = 0; i < 3; ++i) {
    int32_t v = ProfileTextToInt(r.Text("POSITION", std::to_string(i + 1).c_str(), 34));
    if (v > 3 && v < 41) messagePositions[i] = v * 10;
  }
}

std::string DefaultMaterialsFolder() { return programFolder + "Materials/"; }

void ReadBudget(const Reader &r) {
  const int32_t mb = r.Int("RESOURCEBUDGET", 0);
  resourceBudgetMb = mb > 0 ? mb : 0;
  SetLoadBudget(int64_t{resourceBudgetMb} << 20);
}

void ReadMaterials(const Reader &r) {
  std::string text = r.Text("PATH", "MATERIALS", 1024);  // up to 1021 characters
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

void SetWindowRectProvider(WindowRectProvider provider) { windowRectProvider = provider; }

bool ReadSettings(std::string_view path) {
  playModifiers = PlayModifiers{};
  options = OptionBlock{};
  ProfileDocument doc;
  bool read = LoadProfile(path, doc);
  Reader r{doc};
  // Every option starts at its default, and a key the file does not hold
  // keeps it: a hand-written file that sets two options changes only those.
  SetDefaults();
  if (read) ReadOptions(r);
  ReadBindings(r);
  ReadPositions(r);
  ReadMaterials(r);
  ReadBudget(r);
  return read;
}

void WriteSettings() {
  ProfileDocument doc;
  LoadProfile(settingsPath, doc);
  auto put = [&doc](const char *key, int32_t v) { ProfileSet(doc, "KVO", key, std::to_string(v)); };
  ProfileSet(doc, "KVO", "VERSION", "1500");
  put("GAMESTYLE", options.gameStyle);
  put("GAUGELEVEL", options.gaugeLevel);
  put("CLEARCHECK", options.clearCheck);
  put("DPMETHOD", options.dpMethod);
  put("SURVIVAL", options.survival);
  put("COMBOTYPE", options.comboType);
  put("LISTTYPE", options.listType);
  put("MSORT", options.musicSort);
  put("ISORT", options.groupSort);
  put("RANKING", options.ranking);
  put("PREVIEW", options.preview);
  put("COMBOSIZE", options.comboSize);
  put("HALF", options.half);
  put("SCRATCH", options.scratchRight1P * 2 + options.scratchRight2P);
  put("BGA", options.bgaStyle);
  put("PANEL", options.panel);
  put("BACKGROUND", options.background);
  put("DPSTYLE", options.dpStyle);
  ProfileSet(doc, "KVO", "SKIN", std::string_view(options.skin.data(), strnlen(options.skin.data(), 256)));
  put("FULLSCREEN", options.fullScreen);
  put("HWEFFECT", options.hwEffect);
  put("DEPTH", options.depth);
  put("SOUND", options.sound);
  put("FLIP", options.flip);
  put("BUFFER", options.buffer);
  ProfileSet(doc, "KVO", "NAME", std::string_view(options.name.data(), strnlen(options.name.data(), 5)));
  put("NOTE", options.note);
  put("VIEW", options.view);
  put("CLOCK", options.clock);
  put("SCOREFOLDER", options.scoreFolder);
  put("MOVIE", options.movie);
  put("AUTOSCRATCH", options.autoScratch);
  WindowRect rect{};
  if (!fullScreen && windowRectProvider && windowRectProvider(rect)) {
    playModifiers.x = rect.x;
    playModifiers.y = rect.y;
    playModifiers.width = rect.width;
    playModifiers.height = rect.height;
    put("X", rect.x);
    put("Y", rect.y);
    put("WIDTH", rect.width);
    put("HEIGHT", rect.height);
  }
  char speed[64];
  std::snprintf(speed, sizeof speed, "%f", static_cast<double>(options.speed1));
  ProfileSet(doc, "KVO", "SPEED1", speed);
  std::snprintf(speed, sizeof speed, "%f", static_cast<double>(options.speed2));
  ProfileSet(doc, "KVO", "SPEED2", speed);
  for (int i = 0; i < 3; ++i)
    ProfileSet(doc, "POSITION", std::to_string(i + 1), std::to_string(messagePositions[i] / 10));
  for (int a = 0; a < kActionCount; ++a) {
    std::string line;
    for (int b = 0; b < kBindingsPerAction; ++b) {
      if (b) line += ' ';
      line += std::to_string(actionBindings[a].codes[b]);
    }
    ProfileSet(doc, "KEYCFG", std::to_string(a + 1), line);
  }
  if (resourceBudgetMb > 0) put("RESOURCEBUDGET", resourceBudgetMb);
  // The materials folder goes where the reader looks for it; the default
  // (beside the program) is not pinned into the file.
  if (!materialsFolder.empty() && materialsFolder != DefaultMaterialsFolder())
    ProfileSet(doc, "PATH", "MATERIALS", materialsFolder);
  SaveProfile(settingsPath, doc);
}
