// Shared by the files of the configuration subsystem: the item table of the
// five pages, the screen's state, the key-definition and message-position
// screens, and the menu drawing they have in common.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "input/input.h"

// ---------------------------------------------------------------------------
// Pages and items

enum class ItemKind : uint8_t {
  Values,         // texts[v] for the stored value v; SELECT steps v + 1, the last -> 0
  Depth,          // 8 or 16; SELECT swaps them
  MusicSort,      // sort code; SELECT by the list type's cycle
  GroupSort,      // sort code; SELECT by the full cycle
  Skin,           // the skin list entry at the skin index
  DefineKeys,     // opens the key-definition screen
  JudgePosition,  // opens the message-position screen
  Range,          // a number from low to high; SELECT starts adjusting it by step
  Calibration,    // opens the calibration screen in the mode held in `low`
};

// An item takes its value, range and step from the settings table entry of
// its key (settings/settings_keys.h); only how it is shown lives here.
struct ConfigItem {
  const char *name;
  const char *key;  // its settings key ("" for the screens it opens)
  ItemKind kind;
  std::array<const char *, 6> texts;  // Values: the shown text of each value, the key's lowest first
  int count;                          // Values: the number of texts
  int bit = 0;                         // not 0: the item is this bit of the key's value, 0 or 1
  std::string (*show)(int) = nullptr;  // Range: the shown text of a value
  int (*within)(int) = nullptr;        // Range: the value kept for a wanted one, when others bound it
  CalibrationMode calibration = CalibrationMode::Judge;  // Calibration: the screen's mode
};

// The item's value: for Values the index of its text, for a bit 0 or 1, else
// the key's value (0 for an item without a key).
int ConfigItemValue(const ConfigItem &item);
void SetConfigItemValue(const ConfigItem &item, int value);
// A Range item's bounds and step, from its key.
struct ConfigRange {
  int low, high, step;
};
ConfigRange ConfigItemRange(const ConfigItem &item);

struct ConfigPage {
  const char *name;
  const ConfigItem *items;
  int count;
};
constexpr int kConfigPages = 5;
extern const std::array<ConfigPage, kConfigPages> configPages;

// Shown text of a sort code: "NAME [+]", "NAME [-]", "NONE"; "" outside 0-11.
std::string SortCodeText(int code);
// The code after `code`; without LEVEL (`withLevel` false) 5 and 11 are skipped.
int NextSortCode(int code, bool withLevel);

// ---------------------------------------------------------------------------
// The configuration screen

enum ConfigPhase : int {
  kConfigEnter = 0,
  kConfigRunning = 1,
  kConfigKeys = 3,
  kConfigPositions = 13,
};

struct ConfigState {
  int phase = kConfigEnter;
  int page = 0;
  std::array<int, kConfigPages> cursor{};
  std::vector<std::string> skins;  // *.rsk names in the program folder
  int skinIndex = 0;
  int sortAtEntry = 0;  // ISORT + 10 x MSORT + 100 x LISTTYPE at entry
  int gameStyleAtEntry = 0;
  bool adjusting = false;  // the Range item under the cursor takes the cursor keys
  int adjustFrom = 0;      // its value when adjusting began (CANCEL goes back to it)
  uint32_t heldSince = 0, lastStep = 0;  // timeGetTime: held cursor key repeat
};
// Held cursor keys repeat after this, then every step (ms).
constexpr uint32_t kAdjustRepeatDelayMs = 400, kAdjustRepeatStepMs = 40;
// +1 for CURSOR UP or RIGHT, -1 for DOWN or LEFT, pressed now or held long
// enough to repeat; 0 otherwise. `heldSince` and `lastStep` are the caller's.
int CursorStep(uint32_t now, uint32_t &heldSince, uint32_t &lastStep);
extern ConfigState configState;

// The value column of an item ("" for items without one).
std::string ConfigValueText(const ConfigItem &item);
// ISORT + 10 x MSORT + 100 x LISTTYPE of the current options.
int SortSignature();
// The skin files found with "*.rsk" in `folder`, sorted by name without
// letter case, at most 255; "default.rsk" alone when there is none.
std::vector<std::string> FindSkins(const std::string &folder);

// ---------------------------------------------------------------------------
// Key definition

constexpr int kKeyPages = 4;
struct KeyPage {
  const char *name;
  std::array<const char *, 13> names;
  std::array<int, 13> actions;
  int count;
};
extern const std::array<KeyPage, kKeyPages> keyPages;

struct KeyDefineState {
  int page = 0;
  std::array<int, kKeyPages> cursor{};
  bool editing = false;
  int action = 0;          // ActionId being edited
  const char *actionName = "";
  int slot = 0;            // 0-9
  std::array<bool, kKeyCount> keySeen{};
  std::array<std::array<bool, kJoystickItems>, kMaxJoysticks> joySeen{};
  std::array<std::array<bool, kMidiItems>, kMaxMidiDevices> midiSeen{};
};
extern KeyDefineState keyDefine;

// One frame of input; true when the screen is done.
bool KeyDefineTick();
void KeyDefineDraw();
// Binds `code` to the edited action by rule A (`advance`, keyboard and MIDI)
// or rule B (joysticks: the cursor stays on the slot used).
void BindCode(int code, bool advance);
// The names of the action's bindings from slot 0 up to the first empty slot,
// each followed by a space.
std::string BindingList(int action);

// ---------------------------------------------------------------------------
// Message positions

constexpr uint32_t kPositionRepeatMs = 30;
struct MessagePositionState {
  int item = 0;          // 0 judgement, 1 big combo, 2 small combo, 3 default
  bool adjusting = false;
  std::array<int32_t, 3> working{};
  uint32_t lastStep = 0;  // timeGetTime of the last step by a held key
  int number = 100;       // the preview's combo number, new each frame
};
extern MessagePositionState messagePosition;

// Working positions := stored positions; called when the screen opens.
void OpenMessagePositions();
// One frame of input; true when the screen is done.
bool MessagePositionTick();
void MessagePositionDraw();

// ---------------------------------------------------------------------------
// Calibration

constexpr int kCalibrationTaps = 32;
constexpr int32_t kClickIntervalMs = 500;   // 120 BPM
constexpr int32_t kClickLeadInMs = 1000;    // entry to the first click
constexpr int32_t kFlashMs = 100;           // the display mode's bar stays lit this long

enum CalibrationPhase : int {
  kCalibrationEnter = 0,     // the first tick sets the clicks' start
  kCalibrationTapping = 1,   // judge mode: collecting taps
  kCalibrationMeasured = 2,  // judge mode: mean and spread shown, SELECT takes the mean
  kCalibrationDisplay = 3,   // display mode: the flashing bar
};

struct CalibrationState {
  CalibrationMode mode = CalibrationMode::Judge;
  int phase = kCalibrationEnter;
  uint32_t firstClick = 0;  // timeGetTime of click 0; click k is k x kClickIntervalMs later
  int32_t clicksStarted = 0;
  uint32_t now = 0;         // the clock at the last tick, for the draw
  std::array<int32_t, kCalibrationTaps> errors{};  // press minus nearest click, ms
  int taps = 0;
  double meanMs = 0.0, spreadMs = 0.0;  // once measured; spread is the standard deviation
  int32_t displayOffset = 0;  // working display offset, ms
  bool flashLit = false;      // the display mode's bar is lit this frame
  uint32_t heldSince = 0, lastStep = 0;  // held cursor key repeat
};
extern CalibrationState calibration;

// The press error in ms of a press at `pressMs` against the nearest click
// (negative: early); false for a press more than half an interval before
// the first click.
bool TapError(uint32_t firstClick, uint32_t pressMs, int32_t &error);
// Mean and standard deviation of `count` errors in ms.
void ErrorStatistics(const int32_t *errors, int count, double &mean, double &spread);
// The judge offset the mean offers: rounded to the nearest ms, within -99..+99.
int32_t OfferedOffset(double meanMs);

// ---------------------------------------------------------------------------
// Drawing shared by the three screens

// GDI colours (0x00BBGGRR) of the skin's unselected and selected list text.
uint32_t NormalColour();
uint32_t HighlightColour();
// The screen background and the configuration header panel.
void DrawConfigHeader();
// The chosen tab or menu entry at (x, y): black at (x - 2, y + 1) and
// (x - 1, y - 1), then the highlight colour.
void DrawChosen(int32_t x, int32_t y, std::string_view text);
// A menu line at x = 8 x column, y = 23 x row.
void DrawMenuLine(int column, int row, std::string_view text, bool highlighted);
// The cursor's bar behind the menu line at (column, row), from just left of
// the text to the right edge of the list area; drawn before the line.
void DrawCursorBar(int column, int row);
// The black divider from (150, 90) to (150, 450).
void DrawDivider();
