// Chart loading: the header scan that the song library, records and replays
// keep (SongHeader), the chart parser, the chart model with its event and
// long-note lists, and the lane arrangement of the NOTE option.
//
// Positions count 1024 units per 4/4 measure; measure 0 starts at 1024 (one
// empty measure of lead-in). Chart texts are bytes as the file has them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/option_block.h"
#include "settings/step_speed.h"

// Table sizes, indexed by object id: every definition and every channel that
// names one reads its two-character id in the chart's base, 36 (00-ZZ,
// letter case ignored) or, after #BASE 62, 62 (00-zz, letter case kept).
constexpr int kObjectIds = 62 * 62;
constexpr int kKeySoundIds = kObjectIds;  // #WAV
constexpr int kPictureIds = kObjectIds;   // #BMP
constexpr int kTempoIds = kObjectIds;     // #BPMxx
constexpr int kStopIds = kObjectIds;      // #STOP
constexpr int kBgaIds = kObjectIds;       // #BGA crops
constexpr int kMeasureLimit = 1000;  // measures 000-999
constexpr int kLanes = 16;
constexpr int32_t kFirstMeasureStart = 1024;
constexpr int32_t kNoLnEndObject = 55555;  // lnEndObject when #LNOBJ is absent
constexpr size_t kSongHeaderBytes = 2116;
// Charts above this size are refused with a message: loading takes time and
// memory in proportion to the file.
constexpr size_t kMaxChartBytes = size_t{32} << 20;
// Highest tempo the play's clock and panel take (the largest float below 2^31).
constexpr float kMaxTempo = 2147483520.0f;
// Lowest tempo a chart may use: slower, one measure would outlast any play.
constexpr float kMinTempo = 0.001f;
// A tempo a chart may change to: from kMinTempo to kMaxTempo. A change to
// anything else is ignored and the tempo before it holds.
inline bool UsableTempo(float bpm) { return bpm >= kMinTempo && bpm <= kMaxTempo; }  // false for NaN
// A stop lasts its length (in 1/192 of a 4/4 measure) at the tempo in force,
// at most this long.
constexpr double kMaxStopMs = 10 * 60 * 1000;
// Milliseconds a stop of `value` 192ths lasts at `bpm`: exact, within 0 and
// kMaxStopMs (0 for an unusable tempo). The chart's times and the play's
// clock both take it from here.
double StopMs(int32_t value, float bpm);
// The longest play: chart time in ms (stops included, at the normal rate)
// after which a play ends and past which a chart's objects are dropped.
constexpr int32_t kMaxPlayMs = 60 * 60 * 1000;
// Positions carry their place between two ticks in 1/256 of a tick
// (subTick), so a chart's times are exact wherever its pairs fall.
constexpr int32_t kSubTicks = 256;

// Event kinds besides the lanes 0-15.
constexpr int32_t kKindBackgroundSound = 512;  // channel 01 (and used-up #LNOBJ ends)
constexpr int32_t kKindTempo = 513;            // channel 03, value = the tempo
constexpr int32_t kKindBgaBase = 514;          // channel 04
constexpr int32_t kKindBgaLayer = 515;         // channel 07
constexpr int32_t kKindBgaPoor = 516;          // channel 06, shown on a miss
constexpr int32_t kKindMidiStart = 517;
constexpr int32_t kKindLongNoteStart = 518;  // placeholder at a long note's head (hidden)
constexpr int32_t kKindExtendedTempo = 519;  // channel 08, value indexes bpmValue
constexpr int32_t kKindStop = 520;           // channel 09, value indexes stopValue
constexpr int32_t kKindVideoStart = 521;
constexpr int32_t kKindScroll = 522;  // channel SC, value indexes scrollValue
constexpr int32_t kKindSpeed = 523;   // channel SP, value indexes speedValue
constexpr int32_t kJudgementNever = 100;  // judgement of events that are never judged

// The header record of a chart (2116 bytes in caches and replays; see
// WriteSongHeader). Texts are terminated and hold at most width - 1 bytes.
struct SongHeader {
  std::array<char, 260> folder;    // the chart's folder, up to and including the last '/'
  std::array<char, 256> filePath;  // the chart's path as given
  int8_t player;                   // #PLAYER (2 or more when two-sided)
  std::array<char, 256> genre;
  std::array<char, 256> title;  // "LOAD FAIL:<path>" when the file cannot be read
  std::array<char, 256> artist;
  float bpm;         // #BPM, default 130
  int8_t playLevel;  // #PLAYLEVEL
  int32_t hasScore;  // 1 when the score record has a first ranking entry
  int8_t rank;       // judge rank: #RANK + 1, default 3
  int32_t total;     // #TOTAL, 0 until the parser computes one
  std::array<char, 256> stageFile;
  uint8_t sevenKey;       // a seven-key channel was seen
  int32_t pictureLayers;  // 0 none, 1 channel 04 or 06, 2 channel 07
  std::array<char, 256> midiFile;
  int32_t measureCount;             // scan: highest measure + 2; after LoadChart: highest used + 1
  int32_t reserved;                 // always 0
  int32_t lnType;                   // first #LNTYPE, 0 when none
  int32_t twoSided;                 // #PLAYER above 1, or set by the double-play conversion
  int32_t hasLongNotes;             // a channel 50 or above was seen
  std::array<char, 260> scorePath;  // path of the score record
  int32_t playCount;                // INFO/PLAYCOUNT of the score record
  int32_t clearCount;               // filled by the song list, not by the scan
};

// What the header scan also reads when asked (the parser always asks).
struct ChartExtra {
  std::array<char, 256> backPicture;  // #BACKBMP
  std::array<char, 256> videoFile;    // #VIDEOFILE
  int32_t lnEndObject;                // #LNOBJ id, kNoLnEndObject when none
  int32_t idBase;                     // 62 after #BASE 62, else 36
  std::string refused;                // why the chart cannot be played (empty: it can)
  double total = 0.0;                 // #TOTAL with its decimals (the header keeps the whole part)
};

// 16 bytes: a chart may hold one event per two bytes of its text, so the
// record's size is most of a load's memory.
struct ChartEvent {
  int32_t position;   // absolute, in units
  float speed;        // scroll-speed factor (lanes only)
  int16_t value;      // key sound, picture, tempo, stop id ...
  int16_t kind;       // lane 0-15 or one of the kKind values
  int16_t measure : 13;  // measure the event came from
  uint16_t hidden : 1;   // invisible notes and long-note start placeholders; the play's done flag
  uint16_t isNote : 1;   // a playable note counted in the totals
  // A landmine on lane `kind` (channels D1-D9, E1-E9): `value` is its damage
  // (01-ZZ), it is never judged (kJudgementNever) nor counted.
  uint16_t mine : 1;
  uint8_t judgement;     // 0 not judged yet, 1-6 judged, kJudgementNever
  uint8_t subTick;       // 256ths of a tick past the pair's own tick (see EventPlace)
};
static_assert(sizeof(ChartEvent) == 16);

// 28 bytes, for the same reason as ChartEvent.
struct LongNote {
  int32_t start;  // position of the head
  int32_t end;    // position after the tail
  float speed;
  int16_t value;  // key sound of the head
  int16_t lane;
  int16_t startMeasure;
  int16_t endMeasure;
  uint8_t judgement;  // play field: the end state
  uint8_t headState;  // play field: 0 none, 1, 2, 255 automatic
  uint8_t done;       // play field: done flag
  uint8_t startSubTick, endSubTick;  // 256ths of a tick past the head's and the tail's own ticks
};
static_assert(sizeof(LongNote) == 28);

// One #BGAxx crop (or a picture's default record, made by the play's resource
// loader): copy (left, top)-(right, bottom) of picture `image` to (x, y) of
// the 256 x 256 picture area. Indexed by the crop id, first digit * 36 + second.
struct BgaDefinition {
  uint8_t defined;
  int32_t image, left, top, right, bottom, x, y;
};
using BgaTable = std::array<BgaDefinition, kBgaIds>;

// What a load noticed in a chart without changing how it reads it: the
// chart plays as it always did, and `kvo-chart --warnings` shows these. `id`
// is one of the kWarning names below; `line` counts from 1 (0: the whole file).
struct ChartWarning {
  const char *id;
  int32_t line;
  std::string text;
};
constexpr const char *kWarningUnknownCommand = "unknown-command";          // a '#' line no reader takes
constexpr const char *kWarningMalformedChannel = "malformed-channel-line";  // not "#mmmcc:pairs"
constexpr const char *kWarningIdOutOfRange = "id-out-of-range";            // an id its table has no place for
constexpr const char *kWarningDefinedTwice = "defined-twice";              // the later definition counts
constexpr const char *kWarningIfWithoutRandom = "if-without-random";
constexpr const char *kWarningUnmatchedBlock = "unmatched-block";  // an #ENDIF, #ELSE, #CASE ... outside its block
constexpr const char *kWarningBlocksTooDeep = "blocks-too-deep";
constexpr const char *kWarningNotText = "not-text";  // a NUL byte, or bytes no text encoding reads
constexpr const char *kWarningTempoIgnored = "tempo-ignored";
constexpr const char *kWarningStopClamped = "stop-clamped";  // negative, or longer than kMaxStopMs
constexpr const char *kWarningChartTooLong = "chart-too-long";  // objects past kMaxPlayMs are dropped
constexpr const char *kWarningMeasureLengthClamped = "measure-length-clamped";
constexpr const char *kWarningScrollIgnored = "scroll-ignored";  // #SCROLL/#SPEED that is no number
constexpr const char *kWarningScrollClamped = "scroll-clamped";  // #SCROLL/#SPEED beyond kMaxScrollFactor
constexpr const char *kWarningTooMany = "too-many-warnings";  // the last one kept
// Largest factor a #SCROLL or #SPEED may give, either way: far beyond any
// chart's gimmick, and every drawn distance stays finite with it.
constexpr float kMaxScrollFactor = 1000.0f;

// Warnings kept per load (a hostile file could raise one per line).
constexpr size_t kMaxChartWarnings = 1000;

// A note of a sliced sound channel that starts its channel's file part-way
// through: events whose value is kSliceValueBase + i play soundSlices[i].
struct SoundSlice {
  int16_t slot;     // the channel's key-sound slot
  double offsetMs;  // where in the file the note's sound begins
};
constexpr int32_t kSliceValueBase = kKeySoundIds;
constexpr int32_t kMaxSoundSlices = 32767 - kSliceValueBase;  // event values are 16 bits

struct Chart {
  std::array<std::string, kKeySoundIds> wavFile;       // key-sound file names; empty = undefined
  std::array<std::string, kPictureIds> bmpFile;        // picture file names
  std::array<int32_t, kStopIds> stopValue;             // stop lengths in 1/192 of a 4/4 measure
  std::array<float, kTempoIds> bpmValue;               // extended tempos, 130 where undefined
  // #SCROLLxx and #SPEEDxx factors by base-36 id; NaN where undefined (a
  // change to an undefined id is no change).
  std::array<float, kKeySoundIds> scrollValue;
  std::array<float, kKeySoundIds> speedValue;
  std::array<std::string, kMeasureLimit> measureText;  // raw channel text per measure; emptied once the lists are built
  // Start of each measure; the entry at header.measureCount is the chart's end.
  std::array<int32_t, kMeasureLimit + 1> measureStart;
  // The same, exact (a measure's length is its #xxx02 value x 1024 units):
  // measureStart holds their whole parts.
  std::array<double, kMeasureLimit + 1> measureStartExact;
  SongHeader header;
  std::array<char, 256> backPicture;
  std::array<char, 256> videoFile;
  int32_t lnEndObject;
  uint32_t longNoteCount;  // == longNotes.size()
  uint32_t eventCount;     // == events.size()
  int32_t longNotes1P, longNotes2P;
  int32_t notes1P, notes2P;  // playable notes per side, long notes included
  std::vector<LongNote> longNotes;
  std::vector<ChartEvent> events;
  int32_t lengthMs;
  // #TOTAL as the gauge uses it: the chart's value with its decimals, or the
  // one computed from the note count when the chart gives none.
  double total;
  BgaTable bga;  // this chart's crops; the play adds the pictures' default records
  // The play mode the lists are built for: the one asked for, or 3 when a
  // single chart was converted for double play. The caller applies it.
  int8_t playMode;
  std::vector<ChartWarning> warnings;  // in line order, then those of the whole chart (line 0)
  int32_t idBase = 36;  // of the chart's object ids: 36, or 62 after #BASE 62
  std::vector<SoundSlice> soundSlices;  // bmson charts' continued sounds; empty for BMS
};

// The key-sound slot an event value plays and where in its file it starts.
struct KeySoundStart {
  int32_t slot;
  double offsetMs;
};
KeySoundStart KeySoundOf(const Chart &chart, int32_t value);

// True for a bmson chart's path (extension .bmson, any letter case).
bool IsBmsonPath(std::string_view path);
// True for any file name kvo reads as a chart (.bms, .bme, .bml, .bmson).
bool IsChartFileName(std::string_view name);

// What a chart load needs to know of the play it is loaded for.
struct ChartOptions {
  int8_t playMode = 1;            // 1 single, 2 couple, 3 double, 4 battle
  int8_t keyStyle = 1;            // 0 five keys, otherwise seven
  int8_t laneArrangement = 0;     // NOTE: 0 as written, 1 mirror, 2 random, 3 per measure, 4 per note
  int8_t dpMethod = 0;            // DPMETHOD: a single chart in double play, 0 divide, 1 copy, 2 mirror
  bool scratchVariation = false;  // "s-variation": the scratch lanes join the arrangement
  uint8_t noteSpeeds = 0;         // 1 "4d mode" (a random factor per lane), 2 "5d mode" (per note)
  // The long-note rule of a chart without #LNTYPE (LNTYPEDEFAULT): kLnTypePairs or kLnTypeRuns.
  int8_t lnTypeDefault = kLnTypePairs;
  std::string scoreFolder;        // where score records are kept together; empty: beside each chart
};
// The chart options of the current settings (`scoreFolder` applies when the
// SCOREFOLDER option is 1).
ChartOptions ChartOptionsOf(const OptionBlock &o, const PlayModifiers &m, std::string_view scoreFolder);

// Random numbers 0 .. 2^31-1 for a chart load (#RANDOM, lane arrangements,
// note speeds). Tests pass their own; the game passes GameChartRandom().
struct ChartRandom {
  uint32_t (*next)(void *context);
  void *context;
  // Moves on as `count` draws would; null for a generator that cannot jump.
  void (*skip)(void *context, uint64_t count) = nullptr;
  uint32_t Next() const { return next(context); }
  int Below(int n) const { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
};
// The game generator (platform/random.h), repeatable for replays.
ChartRandom GameChartRandom();

// The chart being played in single and endless play (none otherwise); the
// state machine loads and frees it.
extern Chart *currentChart;

// Fills `header` (and `extra` when given) from the chart at `path`: defaults
// first, then the header commands and what the channel lines reveal, the
// score-record path, play count and has-score flag. Called by the library
// scan, the records and the course code; the score record is looked for
// where the SCOREFOLDER setting keeps it. Random blocks are followed as the
// parser follows them, taking the first branch of each (every draw 0).
// `clearCount`, when given, receives the record's INFO/CLEARCOUNT (the song
// list shows it; the header itself leaves its clearCount field unset).
void ScanHeader(std::string_view path, SongHeader &header, ChartExtra *extra, int32_t *clearCount = nullptr);
// The score record of the chart at `path`: its extension BMS/BME/BML/BMSON
// becomes KVS/KVE/KVL/KVB (any other leaves the name ending in '.'), beside the chart, or
// in scoreFolder under the same name when SCOREFOLDER is 1.
std::string ScorePathOf(std::string_view path);
// The same with the records in `scoreFolder` (empty: beside the chart).
std::string ScorePathOf(std::string_view path, std::string_view scoreFolder);
// The same on bytes already in memory (path is used for the path fields and
// the score record).
void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &header, ChartExtra *extra,
                     int32_t *clearCount = nullptr);
// The same with the score records in `scoreFolder` (empty: beside the chart),
// whatever the settings say. Called by LoadChart.
void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &header, ChartExtra *extra,
                     std::string_view scoreFolder, int32_t *clearCount = nullptr);
// The same, taking the branches that the draws of `random` choose. LoadChart
// scans with the draws its parser then takes again.
void ScanHeaderBytes(std::string_view path, std::string_view bytes, SongHeader &header, ChartExtra *extra,
                     std::string_view scoreFolder, ChartRandom random);

// Parses a chart for `opts`, drawing from `random`. `full` 1 for charts about
// to be played (lane arrangement and final sorting), 0 for the song select's
// quick load. Returns nullptr for a path starting with '*' or a file that
// cannot be read. Touches no process-wide value. Free with FreeChart.
// `why`, when given, receives the reason a null result was returned.
Chart *LoadChart(std::string_view path, bool full, const ChartOptions &opts, ChartRandom random,
                 std::string *why = nullptr);
Chart *LoadChartBytes(std::string_view path, std::string_view bytes, bool full, const ChartOptions &opts,
                      ChartRandom random, std::string *why = nullptr);
void FreeChart(Chart *chart);

// A file name as a chart writes it: leading blanks removed; "<dir>name"
// becomes the materials folder + "dir/name".
std::string ResolveFileName(std::string_view value);

// Turns the collected measure texts into the event and long-note lists, with
// the long-note rules, the double-play conversion or battle copies, the lane
// arrangement (full only), the per-note speeds and the note counts; sets
// chart.playMode. Called by LoadChart.
void BuildEvents(Chart &chart, bool full, const ChartOptions &opts, ChartRandom random);
// What the list building decides before it starts: the play mode the lists
// are built for and the per-lane random speeds (drawn first, so every chart
// format draws in the same order).
struct ListPlan {
  int playMode = 1;
  bool conversion = false;  // a single chart converted for double play
  std::array<float, kLanes> laneSpeed{};
};
ListPlan PlanLists(const Chart &chart, const ChartOptions &opts, ChartRandom random);
// The steps after the event and long-note lists are made, for every format:
// lane arrangement (full only), speeds, counts, second-side copies, sorting,
// sets chart.playMode and the play length.
void FinishLists(Chart &chart, bool full, const ChartOptions &opts, ChartRandom random, const ListPlan &plan);
// The divide step and the NOTE lane arrangement, for the given (building)
// play mode. Called by BuildEvents with full.
void ArrangeLanes(Chart &chart, int playMode, const ChartOptions &opts, ChartRandom random);
// Play length in milliseconds (single precision, as the play's clock counts).
int32_t ChartLengthMs(const Chart &chart);

// The fixed-width little-endian record of a header, field by field, for the
// song cache and replays. The reader always terminates the texts.
void WriteSongHeader(const SongHeader &header, uint8_t *out);  // kSongHeaderBytes
void ReadSongHeader(const uint8_t *in, SongHeader &header);
