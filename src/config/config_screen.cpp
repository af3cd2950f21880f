// The configuration screen: entering, the pages and their items, the two
// sub-screens, and leaving with the settings written.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "config/config.h"
#include "config/config_local.h"
#include "gfx/gfx.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program.h"
#include "settings/option_block.h"
#include "settings/settings.h"

ConfigState configState;

namespace {

constexpr size_t kMaxSkins = 255;
constexpr const char *kDefaultSkin = "default.rsk";
// The program's name and version at the foot of the page.
constexpr const char *kFooter = "kvo ver1.633";

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool NameBefore(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view SkinSetting() { return std::string_view(options.skin.data(), strnlen(options.skin.data(), 256)); }

void Enter() {
  ConfigState &s = configState;
  s.skins = FindSkins(programFolder);
  s.skinIndex = 0;
  for (size_t i = 0; i < s.skins.size(); ++i) {
    if (SameName(s.skins[i], SkinSetting())) {
      s.skinIndex = static_cast<int>(i);
      break;
    }
  }
  s.page = 0;
  s.cursor.fill(0);
  s.sortAtEntry = SortSignature();
  s.gameStyleAtEntry = options.gameStyle;
  s.adjusting = false;
  s.phase = kConfigRunning;
}

ConfigResult Select(const ConfigItem &item) {
  ConfigState &s = configState;
  const int v = ConfigItemValue(item);
  switch (item.kind) {
    case ItemKind::Values:
      SetConfigItemValue(item, v < 0 || v + 1 >= item.count ? 0 : v + 1);
      break;
    case ItemKind::Depth:
      SetConfigItemValue(item, v == 16 ? 8 : 16);
      break;
    case ItemKind::MusicSort:
      SetConfigItemValue(item, NextSortCode(v, options.listType == 1));
      break;
    case ItemKind::GroupSort:
      SetConfigItemValue(item, NextSortCode(v, true));
      break;
    case ItemKind::Skin:
      s.skinIndex = s.skinIndex + 1 >= static_cast<int>(s.skins.size()) ? 0 : s.skinIndex + 1;
      break;
    case ItemKind::DefineKeys:
      s.phase = kConfigKeys;
      break;
    case ItemKind::JudgePosition:
      OpenMessagePositions();
      s.phase = kConfigPositions;
      break;
    case ItemKind::Range:
      s.adjusting = true;
      s.adjustFrom = v;
      break;
    case ItemKind::Calibration:
      return item.calibration == CalibrationMode::Display ? ConfigResult::CalibrateDisplay
                                                          : ConfigResult::CalibrateJudge;
  }
  return ConfigResult::Running;
}

// The Range item under the cursor: the cursor keys step it within its
// bounds, SELECT keeps the value, CANCEL puts back the one it had.
void AdjustTick(const ConfigItem &item) {
  ConfigState &s = configState;
  if (ActionDown(CursorSelect, false)) {
    s.adjusting = false;
    return;
  }
  if (ActionDown(CursorCancel, false)) {
    SetConfigItemValue(item, s.adjustFrom);
    s.adjusting = false;
    return;
  }
  const int step = CursorStep(timeGetTime(), s.heldSince, s.lastStep);
  if (!step) return;
  const ConfigRange range = ConfigItemRange(item);
  const int v = ConfigItemValue(item) + step * range.step;
  SetConfigItemValue(item, v < range.low ? range.low : v > range.high ? range.high : v);
}

void Leave() {
  ConfigState &s = configState;
  s.phase = kConfigEnter;
  // The work surfaces do not depend on the skin, so only the skin is reloaded.
  if (s.skinIndex >= 0 && s.skinIndex < static_cast<int>(s.skins.size()) &&
      !SameName(s.skins[s.skinIndex], SkinSetting())) {
    const std::string &name = s.skins[s.skinIndex];
    options.skin.fill('\0');
    std::memcpy(options.skin.data(), name.data(), std::min(name.size(), options.skin.size() - 1));
    LoadSkin();
  }
  s.skins.clear();
  // The score folder is made before the file is written, so a folder that
  // cannot be made never leaves SCOREFOLDER=1 in the file.
  if (options.scoreFolder == 1) {
    const std::string folder = scoreFolder.empty() ? programFolder + "SCORE_FILES/" : scoreFolder;
    if (!CreateDirectory(folder)) options.scoreFolder = 0;
  }
  WriteSettings();
  if (SortSignature() != s.sortAtEntry) FreeSongList();
  // A new GAME MODE is the key style of the next play, as at start-up.
  if (options.gameStyle != s.gameStyleAtEntry) options.keyStyle = options.gameStyle;
}

// CURSOR LEFT/RIGHT turn the pages, UP/DOWN move the item cursor, both
// wrapping; SELECT changes the item; CANCEL leaves. While a Range item is
// adjusted the keys are its own.
ConfigResult RunningTick() {
  ConfigState &s = configState;
  if (s.adjusting) {
    AdjustTick(configPages[s.page].items[s.cursor[s.page]]);
    return ConfigResult::Running;
  }
  const ConfigPage &page = configPages[s.page];
  int &cursor = s.cursor[s.page];
  if (ActionDown(CursorLeft, false)) s.page = s.page == 0 ? kConfigPages - 1 : s.page - 1;
  if (ActionDown(CursorRight, false)) s.page = s.page == kConfigPages - 1 ? 0 : s.page + 1;
  if (ActionDown(CursorUp, false)) cursor = cursor == 0 ? page.count - 1 : cursor - 1;
  if (ActionDown(CursorDown, false)) cursor = cursor == page.count - 1 ? 0 : cursor + 1;
  if (ActionDown(CursorSelect, false)) {
    const ConfigResult r = Select(configPages[s.page].items[s.cursor[s.page]]);
    if (r != ConfigResult::Running) return r;
  }
  if (s.phase == kConfigRunning && !s.adjusting && ActionDown(CursorCancel, false)) {
    Leave();
    return ConfigResult::Leave;
  }
  return ConfigResult::Running;
}

void RunningDraw() {
  const ConfigState &s = configState;
  DrawConfigHeader();
  for (int j = 0; j < kConfigPages; ++j)
    DrawGdiText(55 + 5 * (j - s.page), 200 + 15 * (j - s.page), configPages[j].name, NormalColour());
  DrawChosen(55, 200, configPages[s.page].name);
  DrawDivider();
  DrawText(5, 463, kFooter, 1);
  const ConfigPage &page = configPages[s.page];
  for (int i = 0; i < page.count; ++i) {
    const bool chosen = i == s.cursor[s.page];
    if (chosen) DrawCursorBar(23, 7 + i);
    DrawMenuLine(23, 7 + i, page.items[i].name, chosen);
    std::string value = ConfigValueText(page.items[i]);
    if (chosen && s.adjusting) value = "< " + value + " >";
    if (!value.empty()) DrawMenuLine(45, 7 + i, value, chosen);
  }
  if (s.adjusting) DrawText(450, 424, "[ UP/DOWN ] : CHANGE\n[ ENTER   ] : DECIDE\n[ CANCEL  ] : RESET", 2);
}

}  // namespace

std::vector<std::string> FindSkins(const std::string &folder) {
  std::vector<std::string> names;
  for (const DirEntry &e : ListDirectory(folder, "*.rsk"))
    if (!e.isDirectory) names.push_back(e.name);
  // The system lists a folder in no fixed order; by name it is the same on
  // every machine.
  std::sort(names.begin(), names.end(), NameBefore);
  if (names.size() > kMaxSkins) names.resize(kMaxSkins);
  if (names.empty()) names.push_back(kDefaultSkin);
  return names;
}

namespace {

ConfigResult PhaseTick() {
  ConfigState &s = configState;
  switch (s.phase) {
    case kConfigEnter:
      Enter();
      break;
    case kConfigRunning:
      return RunningTick();
    case kConfigKeys:
      if (KeyDefineTick()) s.phase = kConfigRunning;
      break;
    case kConfigPositions:
      if (MessagePositionTick()) s.phase = kConfigRunning;
      break;
    default:
      s.phase = kConfigEnter;
      break;
  }
  return ConfigResult::Running;
}

}  // namespace

ConfigResult ConfigTick() {
  PollInput();
  const int phase = configState.phase;
  const ConfigResult result = PhaseTick();
  // A key the page left untaken does not act on the page opened next.
  if (configState.phase != phase) DropUnseenPresses();
  return result;
}

void ConfigDraw() {
  switch (configState.phase) {
    case kConfigKeys:
      KeyDefineDraw();
      break;
    case kConfigPositions:
      MessagePositionDraw();
      break;
    case kConfigRunning:
      RunningDraw();
      break;
    default:
      DrawConfigHeader();
      break;
  }
}

int CursorStep(uint32_t now, uint32_t &heldSince, uint32_t &lastStep) {
  // Every key is asked, so each keeps its own latch.
  const bool upKey = ActionDown(CursorUp, false), rightKey = ActionDown(CursorRight, false);
  const bool downKey = ActionDown(CursorDown, false), leftKey = ActionDown(CursorLeft, false);
  const bool up = upKey || rightKey, down = downKey || leftKey;
  if (up != down) {
    heldSince = lastStep = now;
    return up ? 1 : -1;
  }
  const bool heldUp = ActionDown(CursorUp, true) || ActionDown(CursorRight, true);
  const bool heldDown = ActionDown(CursorDown, true) || ActionDown(CursorLeft, true);
  if (heldUp == heldDown) return 0;
  if (now - heldSince < kAdjustRepeatDelayMs || now - lastStep < kAdjustRepeatStepMs) return 0;
  lastStep = now;
  return heldUp ? 1 : -1;
}

void ResetConfigScreen() {
  configState = ConfigState{};
  calibration = CalibrationState{};
  keyDefine = KeyDefineState{};
  messagePosition = MessagePositionState{};
}
