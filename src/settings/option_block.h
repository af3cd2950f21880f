// The option block: every user option, as one process-wide record that the
// state machine saves and restores whole around plays. Field order and types
// follow the settings file's option list. Owned by the settings subsystem.
#pragma once
#include <array>
#include <cstdint>

struct OptionBlock {
  int32_t depth;           // DEPTH: 8 or 16 (kept; surfaces are always 32-bit)
  int8_t comboType;        // COMBOTYPE 0-3
  int32_t scratchRight1P;  // SCRATCH bit value 2
  int32_t scratchRight2P;  // SCRATCH bit value 1
  int8_t bgaStyle;         // BGA 0-5
  int8_t panel;            // PANEL 0 shown, 1 hidden
  int8_t flip;             // FLIP 0-3
  int8_t sound;            // SOUND 0-3
  int8_t keyStyle;         // effective key style of the current play
  int8_t gameStyle;        // GAMESTYLE 0 five keys, 1 seven keys, 2 from the chart
  int8_t note;             // NOTE 0-4 lane arrangement
  int8_t view;             // VIEW
  std::array<char, 256> skin;  // SKIN, terminated
  int8_t playMode;         // 0 not chosen, 1 single, 2 couple, 3 double, 4 battle
  int8_t preview;          // PREVIEW 0 on, 1 off
  int32_t fullScreen;      // FULLSCREEN
  float currentSpeed1P, currentSpeed2P;  // scroll speeds of the running play
  float speed1, speed2;    // SPEED1, SPEED2
  int8_t ranking;          // RANKING 0 on, 1 off
  int8_t listType;         // LISTTYPE
  int8_t musicSort;        // MSORT
  int8_t groupSort;        // ISORT
  std::array<std::array<uint8_t, 4>, 6> skinColours;  // select-list colours from the skin
  std::array<char, 5> name;  // NAME, up to 4 characters
  int32_t hwEffect;        // HWEFFECT
  int8_t gaugeLevel;       // GAUGELEVEL 0-4
  int8_t comboSize;        // COMBOSIZE
  int8_t clearCheck;       // CLEARCHECK
  int8_t background;       // BACKGROUND 0-2
  int8_t dpMethod;         // DPMETHOD 0 divide, 1 copy, 2 copy & mirror
  int8_t survival;         // SURVIVAL
  int8_t dpStyle;          // DPSTYLE
  int8_t buffer;           // BUFFER 0 double, 1 triple
  int8_t sbLive;           // SBLIVE (read, never written)
  int8_t half;             // HALF 0-3
  int8_t clock;            // CLOCK 0-1
  int8_t scoreFolder;      // SCOREFOLDER 0 each folder, 1 SCORE_FILES
  int8_t movie;            // MOVIE 0-3
  int8_t autoScratch;      // AUTOSCRATCH 0-3
  int8_t replayVersionMark;  // set by the replay reader
};

// The 40-byte block of play modifiers (bytes 0-21, see the play subsystem) with
// the window rectangle in bytes 24-39. Saved and restored with the options.
struct PlayModifiers {
  std::array<uint8_t, 24> bytes;  // modifier bytes 0-21, 22-23 spare
  int32_t x, y, width, height;    // window rectangle (X, Y, WIDTH, HEIGHT)
};
static_assert(sizeof(PlayModifiers) == 40, "the modifier block is 40 bytes");

extern OptionBlock options;
extern PlayModifiers playModifiers;
