// Names of input codes: the keyboard table by scan code, joystick buttons and
// directions, MIDI notes and pedals.
#include <cstdio>

#include "config/config.h"
#include "input/input.h"

namespace {

// Turns an input code into the short text shown for a binding. Keyboard names are listed as pairs
// of code and text, which are spread at compile time into a table indexed by code, so a lookup
// needs no search. Joystick and MIDI names are instead computed from the code by division, since
// those codes run in equal blocks, one per device.
struct KeyNameEntry {
  uint8_t code;
  const char *name;
};

// Scan codes with a name; every other code below 256 shows as hexadecimal.
constexpr KeyNameEntry kKeyNames[] = {
    {1, "K_ESC"},    {2, "K_1"},      {3, "K_2"},      {4, "K_3"},      {5, "K_4"},       {6, "K_5"},
    {7, "K_6"},      {8, "K_7"},      {9, "K_8"},      {10, "K_9"},     {11, "K_0"},      {12, "K_-"},
    {13, "K_="},     {14, "K_BS"},    {15, "K_TAB"},   {16, "K_Q"},     {17, "K_W"},      {18, "K_E"},
    {19, "K_R"},     {20, "K_T"},     {21, "K_Y"},     {22, "K_U"},     {23, "K_I"},      {24, "K_O"},
    {25, "K_P"},     {26, "K_["},     {27, "K_]"},     {28, "K_ENT"},   {29, "K_LCTR"},   {30, "K_A"},
    {31, "K_S"},     {32, "K_D"},     {33, "K_F"},     {34, "K_G"},     {35, "K_H"},      {36, "K_J"},
    {37, "K_K"},     {38, "K_L"},     {39, "K_;"},     {40, "K_'"},     {41, "K_`"},      {42, "K_LS"},
    {43, "K_\\"},    {44, "K_Z"},     {45, "K_X"},     {46, "K_C"},     {47, "K_V"},      {48, "K_B"},
    {49, "K_N"},     {50, "K_M"},     {51, "K_,"},     {52, "K_."},     {53, "K_/"},      {54, "K_RS"},
    {55, "P_*"},     {56, "K_LALT"},  {57, "K_SPC"},   {58, "K_CAP"},   {59, "K_F1"},     {60, "K_F2"},
    {61, "K_F3"},    {62, "K_F4"},    {63, "K_F5"},    {64, "K_F6"},    {65, "K_F7"},     {66, "K_F8"},
    {67, "K_F9"},    {68, "K_F10"},   {69, "K_NUM"},   {70, "K_SCR"},   {71, "N_7"},      {72, "N_8"},
    {73, "N_9"},     {74, "N_-"},     {75, "N_4"},     {76, "N_5"},     {77, "N_6"},      {78, "N_+"},
    {79, "N_1"},     {80, "N_2"},     {81, "N_3"},     {82, "N_0"},     {83, "N_."},      {84, "K_F14"},
    {85, "K_F15"},   {86, "K_F13"},   {87, "K_F11"},   {88, "K_F12"},   {91, "N_,"},      {116, "K_PAU"},
    {156, "N_ENT"},  {157, "K_RCTR"}, {181, "N_/"},    {183, "K_PRTSC"}, {184, "K_RALT"}, {199, "K_HOME"},
    {200, "K_UP"},   {201, "K_PGUP"}, {203, "K_LEFT"}, {205, "K_RIGHT"}, {207, "K_END"},  {208, "K_DOWN"},
    {209, "K_PGDN"}, {210, "K_INS"},  {211, "K_DEL"},  {219, "K_LWIN"}, {220, "K_RWIN"},  {221, "K_APPS"},
};
// Counts entries, not distinct codes: a code listed twice would still pass, and the later name
// would win in the table.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 108, "108 named keys");

// Codes without an entry stay null, which KeyName takes as the sign to fall back to hexadecimal.
constexpr std::array<const char *, kKeyCount> MakeKeyTable() {
  std::array<const char *, kKeyCount> table{};
  for (const KeyNameEntry &e : kKeyNames) table[e.code] = e.name;
  return table;
}
constexpr std::array<const char *, kKeyCount> kKeyTable = MakeKeyTable();

constexpr const char *kDirectionNames[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
constexpr const char *kPedalNames[3] = {"LF", "MID", "RG"};

}  // namespace

std::string KeyName(int code) {
  char text[32];
  if (code >= 1 && code < kKeyCount) {
    // Without a name the bare hex digits are shown, with no prefix: code 89 gives "59".
    if (kKeyTable[code]) return kKeyTable[code];
    std::snprintf(text, sizeof text, "%x", code);
    return text;
  }
  // Named by the code space's rule even beyond the devices this build opens.
  if (code >= kFirstJoystickCode && code < kFirstMidiCode) {
    // The quotient is the device, counted from 1 in the text, and the remainder is the input on
    // it: n = 0 gives JS1_BTN0, n = kJoystickItems gives JS2_BTN0. Items from kJoystickButtons up
    // index kDirectionNames, so at most four may follow the buttons.
    const int n = code - kFirstJoystickCode, j = n / kJoystickItems + 1, b = n % kJoystickItems;
    if (b < kJoystickButtons)
      std::snprintf(text, sizeof text, "JS%d_BTN%d", j, b);
    else
      std::snprintf(text, sizeof text, "JS%d_%s", j, kDirectionNames[b - kJoystickButtons]);
    return text;
  }
  if (code >= kFirstMidiCode) {
    // Same split as for joysticks, but the note number is printed as it is; items from
    // kMidiLeftPedal up index the three pedal names.
    const int n = code - kFirstMidiCode, m = n / kMidiItems + 1, k = n % kMidiItems;
    if (k < kMidiLeftPedal)
      std::snprintf(text, sizeof text, "MD%d_%d", m, k);
    else
      std::snprintf(text, sizeof text, "MD%d_%s", m, kPedalNames[k - kMidiLeftPedal]);
    return text;
  }
  // Reached by 0, the empty slot's code, which the key-definition screen tests for before asking
  // for a name.
  return "";
}
