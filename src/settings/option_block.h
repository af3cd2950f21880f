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
  // LNTYPEDEFAULT: how channels 51-69 of a chart without #LNTYPE are read,
  // 1 (the default) head and tail pairs, 2 runs of filled pairs.
  int8_t lnTypeDefault;
};

// The 40-byte block of play modifiers with the window rectangle in bytes
// 24-39. Saved and restored with the options, so it holds nothing that only
// lasts while a play runs.
struct PlayModifiers {
  std::array<uint8_t, 24> bytes;  // indexed by the byte numbers below; 21-23 spare
  int32_t x, y, width, height;    // window rectangle (X, Y, WIDTH, HEIGHT)
};
static_assert(sizeof(PlayModifiers) == 40, "the modifier block is 40 bytes");

// The bytes of PlayModifiers::bytes. Bytes 0-7, 18 and 19 are the hidden
// modifiers set on the title screen (their names, in quotes, are the ones the
// select screen shows); the rest are working bytes of the play and screens.
constexpr int kScratchVariationByte = 0;  // 1 "s-variation": the scratch lanes join the lane arrangement
constexpr int kMiniGameByte = 1;          // kMiniGameMark: the hidden mini-game runs instead of a play
constexpr int kKillByte = 2;              // 2 "kill": the first MISS ends the play
constexpr int kDModeByte = 3;             // 1 "4d mode": a random speed factor per lane; 2 "5d mode": per note
constexpr int kBendByte = 4;              // 1 "parabolic", 2 "gravity": the bend of the note fall
constexpr int kKidsByte = 5;              // 1 "kids": random note-speed changes at measure starts
constexpr int kDisframeByte = 6;          // non-zero "disframe"
constexpr int kScanFlagsByte = 7;         // the kScan* bits below
constexpr int kLineOffsetByte = 8;        // bytes 8-11: judgement-line offset in pixels, int32 0-300
constexpr int kScanAnchorByte = 12;       // bytes 12-15: position in ticks of the scanner's last move
constexpr int kReplayModeByte = 16;       // the kReplay* values below
constexpr int kSpeedLockByte = 17;        // 1: double-play speed keys only at the start of a course
constexpr int kNeurastheniaByte = 18;     // 1 "neurasthenia": narrow windows, the play is unranked
constexpr int kAccelatorByte = 19;        // 1 "accelator": the tempo follows the combo
constexpr int kMoveMarkByte = 20;         // the select and course screens' mark of a chart being moved

constexpr uint8_t kMiniGameMark = 7;
constexpr uint8_t kKillOn = 2;
constexpr uint8_t kSpeedPerLane = 1, kSpeedPerNote = 2;  // kDModeByte
constexpr uint8_t kBendParabolic = 1, kBendGravity = 2;  // kBendByte
constexpr uint8_t kScanScanner = 1;   // "scanner": the judgement line sweeps up and down
constexpr uint8_t kScanMoving = 2;    // "moving": the lanes sweep left and right
constexpr uint8_t kScanUpward = 4;    // the scanner's line is moving back towards the bottom
constexpr uint8_t kReplayNormal = 0, kReplayRecord = 1, kReplayPlayBack = 2, kReplayDemo = 3;

// The long-note rules (#LNTYPE and LNTYPEDEFAULT): each head and tail pair
// is one long note, or each run of filled pairs is one.
constexpr int8_t kLnTypePairs = 1, kLnTypeRuns = 2;

extern OptionBlock options;
extern PlayModifiers playModifiers;
