// Play: the statistics of the running play, the three set-ups, the play loop
// with its tick clock, the judgement of presses, the gauge and the score, the
// chart's key sounds and pictures, and the play screen's drawing calls.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct Chart;
struct ChartEvent;
struct LongNote;
struct PlayState;

// The kind of a play, as the shell hands it to every tick. A replay plays
// back as the kind it recorded.
enum class PlayKind : int8_t { kNone, kSingle, kCourse, kEndless };

// 100 signed slots of the running play; savedStats (app) is its recount.
using PlayStats = std::array<int32_t, 100>;
extern PlayStats playStats;

// Press timing of the running play, beside playStats: written by the tick,
// read by the play screen and the results. Errors are in judgement ms,
// positive for a late press, after the judge offset.
struct PressTiming {
  std::vector<int16_t> errors;  // every note judged by a press, in order
  std::array<int32_t, 2> fast{}, slow{};  // presses judged below the best, per side
  // The error beside the judgement word now shown, per side; `labelled` is 0
  // when the word has none (the best grade, misses, releases).
  std::array<int32_t, 2> wordError{};
  std::array<uint8_t, 2> labelled{};
};
extern PressTiming pressTiming;
constexpr int32_t kPressErrorLimitMs = 999;
// Cleared by the three set-ups.
void ResetPressTiming();
// A press judged `judgement` (1-4, or a long note's head: 1 or 2, 4 for its
// FAIL) with `errorMs`; the best grade counts as neither FAST nor SLOW.
// `word`: the judgement just started a word that the error labels (a held
// long note's head starts none).
void RecordPressError(int side, int judgement, int32_t errorMs, bool word = true);

// Named slots; pairs hold side 0 then side 1.
enum PlayStatsSlot : int {
  kStatMaxRaw = 0,        // raw score of a perfect play; 1 marks the endless run
  kStatRaw = 2,
  kStatBonusCombo = 4,    // feeds the combo bonus
  kStatCombo = 6,
  kStatMaxCombo = 8,
  kStatNotes = 12,
  kStatCount = 14,        // StatCountSlot: judgements 1 to 6
  kStatWindow = 26,       // W1 to W4 in milliseconds
  kStatGauge = 30,        // -1000 to 10000
  kStatSaveAllowed = 32,
  kStatGaugeGain = 33,
  kStatGaugeDamage = 35,
  kStatPenaltyStep = 36,
  kStatPenalty = 37,      // 0 to 250
  kStatAutoplayMode = 39,
  kStatLaneAuto = 41,     // 16 lanes
  kStatLaneDown = 57,     // 16 lanes
  kStatLaneBinding = 73,  // 16 bytes in 4 slots
  kStatLaneFlash = 77,    // 16 lanes
  kStatJudgeShown = 93,
  kStatClearThreshold = 95,
  kStatScoreBase = 96,
  kStatGrade = 97,
};
constexpr int StatCountSlot(int judgement, int side) { return kStatNotes + 2 * judgement + side; }

// Judgement numbers.
enum Judgement : int {
  kYell = 1, kYell2 = 2, kSo = 3, kFail = 4, kFaiL = 5, kMiss = 6,
  kLnYell = 11, kLnYell2 = 12, kLnFail = 14, kLnFaiL = 15, kLnMiss = 16,
};

// Raw score of a perfect play over n notes of which k are long notes.
int32_t MaxRawScore(int32_t notes, int32_t longNotes);
// Score shown and stored for a side, derived from raw (or the endless formula).
int32_t PlayScore(const PlayStats &stats, int side);
// The byte of lane `lane` in the laneBinding slots.
int LaneBinding(const PlayStats &stats, int lane);
void SetLaneBinding(PlayStats &stats, int lane, int binding);

// Set-ups before a play (zero playStats first).
void SetupSinglePlay(Chart *chart);
void SetupEndless();
// `unnamed` is 1 when the course has no file name to keep its record under;
// `charts` ends with a null entry.
void SetupCourse(bool unnamed, Chart *const *charts);

// --- Judgement -------------------------------------------------------------

// Per lane: the note a press of that lane is matched to.
struct Candidate {
  int32_t distance = 8192;  // ticks
  int32_t sound = 0;        // key sound; 0 none
  int32_t lock = 0;         // a held long note keeps the lane
  int32_t eventIndex = -1;
  int32_t longNoteIndex = -1;
  int32_t isLongNote = 0;
};
using Candidates = std::array<Candidate, 16>;

// W1 to W4 in milliseconds for a stage (0 single and endless), the
// neurasthenia modifier and the chart's rank value.
std::array<int32_t, 4> JudgementWindows(int stage, bool neurasthenia, int rank);
// Fills gaugeGain, gaugeDamage and penaltyStep for the chart about to be
// played: by GAUGELEVEL, play mode, kind of play and stage (courseStages
// charts in the course).
void SetGaugeUnits(PlayStats &stats, const Chart &chart, PlayKind kind, int stage, int courseStages);
// The gauge's gain per note before the level's share: (TOTAL x 8 / (notes + 1)
// + 1) x 10, the division truncated, at most 1000.
int32_t GaugeGain(double total, int32_t notes);
// 0 for lanes 0-7 and in double play, 1 otherwise.
int SideOfLane(int lane);

// A judged note moves this many ticks earlier, so that the lane's next press
// finds the following note nearer.
constexpr int32_t kJudgedNoteShift = 512;
// `dt` is the press's distance from the note in judgement milliseconds.
void JudgeNote(PlayState &play, int stage, Candidates &candidates, ChartEvent &note, int32_t dt);
void JudgeLongHead(PlayState &play, int stage, Candidates &candidates, LongNote &longNote, int32_t dt);
void JudgeLongRelease(PlayState &play, int stage, Candidates &candidates, LongNote &longNote, int32_t dt);
// Keeps both gauges within -1000..10000, once a tick after the events; the
// end checks rely on it.
void ClampGauges(PlayStats &stats);
// Counts, combo, raw score, gauge and penalty of one judgement.
void ApplyJudgement(PlayState &play, int stage, int side, int lane, int judgement, PlayStats &stats);

// --- Landmines ----------------------------------------------------------------
//
// A mine goes off when a press of its lane covers its position: the press
// began at or before it and was released at or after it (or is still held
// as the judgement position passes it). It goes off once, takes its damage
// from its side's gauge and plays #WAV00. Presses are judged positions, as
// replays record them, so a replay sets off the same mines. Autoplayed lanes
// never press, so their mines never go off.

// #WAV00: the sound of a mine going off.
constexpr int kMineSoundSlot = 0;
// A mine's value v takes v / 2 percent of the gauge (10000 units full);
// ZZ empties it whatever it holds.
constexpr int32_t kMineUnitsPerValue = 50;
constexpr int32_t kMineEmptiesGauge = 1295;
// At the second call of a play: the chart's mines lane by lane, none gone off.
void ResetMines(PlayState &play, const Chart &chart);
// From PressLane and ReleaseLane: a press of `lane` began at `start`, or
// the one that began at `start` ended at `end`.
void MinesPressed(PlayState &play, int stage, Chart &chart, int lane, uint32_t start);
void MinesReleased(PlayState &play, int stage, Chart &chart, int lane, uint32_t start, uint32_t end);
// Once a tick, after the lanes' presses: the mines the judgement position
// `judged` has reached are passed (under a held press they go off).
void MinesPassed(PlayState &play, int stage, Chart &chart, int64_t judged);

// Watchers of a running play, for tools that trace it (kvo-trace): called
// after a judgement has been counted and when a loaded sound slot is started.
// Null when nobody watches; they must not change the play.
struct PlayObserver {
  void (*judgement)(int side, int lane, int judgement, const PlayStats &stats) = nullptr;
  void (*sound)(int slot, int isKey) = nullptr;
  // A mine went off: `damage` gauge units were taken (after the gauge's own
  // limits are applied at the tick's end).
  void (*mine)(int side, int lane, int32_t damage, const PlayStats &stats) = nullptr;
};
extern PlayObserver playObserver;

// --- How a play ends ---------------------------------------------------------
//
// The play never picks the next screen. When it is over, the play loop or the
// judgement raises a PlayEndRequest naming why; PlayFrame returns it, and the
// shell maps reason and kind of play to the state that follows
// (StateAfterPlay in app/state_machine.h, the only place that does). Screens
// follow the same pattern: they report what happened, src/app/ decides where
// to go, and nothing outside src/app/ writes appState.


enum class PlayEndReason : int8_t {
  kNone,
  kCleared,        // the chart ran to its end with the gauge over the clear line
  kGaugeEmpty,     // the gauge emptied (survival, course, endless) or a miss under sudden death
  kAbandoned,      // the cancel key
  kChartFinished,  // the chart ran to its end without clearing
  kLoadFailed,     // there was no chart to play
};

struct PlayEndRequest {
  PlayEndReason reason = PlayEndReason::kNone;
  explicit operator bool() const { return reason != PlayEndReason::kNone; }
};

// Raises the end of the running play; the first request of a frame wins, and
// none is raised when no play runs.
void RaisePlayEnd(PlayState &play, PlayEndReason reason);
// The kind of the running play, kNone once it has raised its end: what
// follows in the same frame acts as after the end.
PlayKind RunningPlayKind(const PlayState &play);

// --- Play loop -------------------------------------------------------------

// What lets a frame's event walk visit only what can change: the notes of
// each lane and the tempo changes and stops, in chart order, with cursors
// that move on as the window and the fired events do. A play only ever sets
// an event's done flag (never clears it), moves the window forward, and moves
// a judged note kJudgedNoteShift ticks earlier; the cursors rely on that.
struct EventIndex {
  const Chart *chart = nullptr;
  const ChartEvent *data = nullptr;
  size_t size = 0;
  // Positions and measures never fall along the list: the quick walk holds.
  bool ordered = false;
  std::array<std::vector<uint32_t>, 16> laneEvents;    // event numbers
  std::array<std::vector<int32_t>, 16> lanePositions;  // positions as loaded
  std::array<size_t, 16> laneCursor{};                 // first entry loaded after the clock
  std::vector<uint32_t> clockEvents;                   // tempo changes and stops
  size_t clockCursor = 0;  // no earlier entry is both in the window and not yet fired
  size_t live = 0;         // no earlier event is both in the window and not yet fired
  size_t windowEnd = 0;    // first event past the window's last measure
  size_t windowStart = 0;  // the window start the cursors were moved for
  int32_t windowMeasure = 0;
};

// The chart's mines lane by lane, for the play that runs it.
struct LaneMines {
  std::vector<uint32_t> events;   // event numbers, positions rising
  std::vector<uint8_t> goneOff;   // beside `events`
  size_t passed = 0;              // entries the judgement position has reached
};

struct MineIndex {
  const Chart *chart = nullptr;
  std::array<LaneMines, 16> lanes;
};

// Demo play: presses and releases built from the chart.
struct DemoEntry {
  uint32_t tick;
  int32_t lane;
  bool down;
  bool done;
};

// Where the play screen puts the lanes and the panel.
struct LaneLayout {
  int32_t keyCount = 7;  // 5 or 7 keys beside the scratch
  bool half = false;     // the narrow lanes of the HALF option
  int32_t shift1 = 0, shift2 = 0, panelX = 200;
  int32_t left1 = 0, right1 = 0, left2 = 0, right2 = 0;
  std::array<uint8_t, 16> columnAt{};
  std::array<int32_t, 16> laneX{};
  int32_t judgeX = 0, centreX = 0;
};

// The running play: what a play changes from tick to tick. The shell owns
// the one it plays and hands it to every tick and draw; a tick changes it,
// a draw only reads it.
struct PlayState {
  int phase = 0;  // 0 first call, 1 second call, 2 running
  PlayKind kind = PlayKind::kNone;  // as the shell gave it to the tick
  uint32_t playPosition = 0;  // ticks
  uint32_t refPosition = 0;
  uint32_t refTime = 0;
  int32_t tempo = 10;  // tenths, 1-22
  float bpm = 130.0f;
  int32_t bpmShown = 130;
  int32_t songTimeBase = 0, songTime = 0;  // ms at normal tempo
  bool stopActive = false;
  uint32_t stopEndTime = 0;
  double stopCarryMs = 0.0;  // the fractions of a ms the stops so far did not hold the clock
  int32_t measureIndex = 0;
  size_t eventWindowStart = 0;
  Candidates candidates{};
  std::array<uint32_t, 16> pressStart{};
  std::array<int32_t, 2> scroll{}, scrollTarget{};  // pixels per 1000 ticks
  int32_t bgaBase = 0, bgaLayer = 0, bgaPoor = 0;
  int32_t poorShown = 0;
  bool paused = false;
  uint32_t frameTime = 0, frameCountTime = 0;
  int32_t frameCount = 0, fps = 0;
  bool speedChangeArmed = false, speedChangeUp = false;
  int32_t comboTempoThreshold = 30;
  int32_t twoGroups = 0, keyCount = 7;
  uint32_t loadTime = 0;  // when the resources started loading
  std::array<float, 2> startSpeed{};  // SPEED1 and SPEED2 when the play began
  int32_t laneSlideShown = 0;
  // Clock check: the tick clock and the wall clock at the play's start.
  uint32_t checkTickStart = 0;
  int64_t checkWallStart = 0;
  uint32_t endlessPromptTime = 0;
  int32_t endlessPrompt = 0;
  PlayEndRequest endRequest;  // raised during the current PlayFrame
  // The judge offset of this play (ms; a play-back takes the recorded one)
  // and both offsets in ticks at the current tempo, set every tick.
  int32_t judgeOffsetMs = 0;
  int32_t judgeShift = 0, displayShift = 0;
  EventIndex eventIndex;
  MineIndex mines;
  std::vector<DemoEntry> demoList;  // a demo play's presses
  LaneLayout layout;
};

// A play frame is a tick and a draw. PlayTick reads input, runs the clock,
// judges (misses too), fires the chart's events, and raises the end; PlayDraw
// only reads what the tick left and draws it. Stage 0 for single and endless
// plays. PlayTick returns the play-end request it raised, if any.
PlayEndRequest PlayTick(PlayState &play, PlayKind kind, int stage, Chart *chart);
void PlayDraw(const PlayState &play, int stage, const Chart &chart);
// PlayTick then PlayDraw.
PlayEndRequest PlayFrame(PlayState &play, PlayKind kind, int stage, Chart *chart);
// The play's working block (cleared before each chart is read) and the
// phase flag that makes the next PlayFrame the first of a play.
void ClearPlayWorkingBlock(PlayState &play);
void ClearPlayPhaseFlag(PlayState &play);

// Tests: every frame walks every event of the window, the reference of the
// quick walk that visits only what can change.
void SetFullEventWalk(bool on);

// The judge offset a play-back uses: the one recorded with the replay (0 for
// replays without one). Set by the replay reader before the play starts.
extern int32_t playbackJudgeOffsetMs;
// The position judgement works at: the clock moved back by the judge offset,
// never before the chart's start (not while the clock stands: a press during
// a stop is at the stop).
int64_t JudgedPosition(const PlayState &loop);
// The position the field draws at: the clock moved back by the display offset.
int64_t FieldPosition(const PlayState &loop);

// Tick distance to judgement milliseconds at the current BPM (tempo ignored).
int32_t TicksToMs(int64_t ticks, float bpm);
// Position of the clock at `now`, from the reference point.
uint32_t ClockPosition(const PlayState &loop, uint32_t now);

// Key-sound trigger: stop, rewind, volume by kind, play once. Slots that are
// not loaded are skipped. The kind is kept in the slot's playField.
void TriggerSound(int number, int isKey);
// The same from `offsetMs` into the sound; nothing when that is past its end.
void TriggerSoundFrom(int number, double offsetMs, int isKey);
// The sound of a chart event's value: its slot, from where a continued
// note of a sliced channel starts.
void TriggerChartSound(const Chart &chart, int value, int isKey);
constexpr int32_t kSlotKeySoundMark = 1;  // playField: last triggered as a key sound
constexpr int32_t kSlotPausedMark = 2;    // playField: stopped by the pause, to resume
// Volumes of key sounds and background sounds (hundredths of a decibel,
// -1000 to 1000; never above 0 when applied). Moved by the EFFECT keys.
extern int32_t keySoundVolume, backgroundSoundVolume;

// The presses of a lane as the loop and the play-back feeder make them:
// `position` is the tick the press or release happened at.
void PressLane(PlayState &play, int stage, Chart &chart, int lane, uint32_t position);
void ReleaseLane(PlayState &play, int stage, Chart &chart, int lane, uint32_t position);

// Recording hook (replay mode 1): code 0-15 a lane press from start to end,
// ActionInputCode(action) for a control (an instant use, start = end). The
// replay subsystem installs the recorder; replays store these codes.
constexpr int kActionInputBase = 127;
constexpr int ActionInputCode(int action) { return kActionInputBase + action; }
using InputRecorder = void (*)(int code, uint32_t start, uint32_t end);
extern InputRecorder inputRecorder;
// Drops what the recorder holds once the play can no longer be saved as a replay.
extern void (*recordingDiscard)();
void RecordInput(int code, uint32_t start, uint32_t end);

// Demo play: presses and releases built from the chart into play.demoList.
void BuildDemoList(PlayState &play, const Chart &chart);

// Play-back (replay modes 2 and 3): called once per frame in place of the
// live keys. The replay subsystem may install its own; the default one plays
// demoList.
using PlaybackFeeder = void (*)(PlayState &play, int stage, Chart &chart);
extern PlaybackFeeder playbackFeeder;
// Play-back's lane presses, called where the live keys are read (after the
// frame's notes are placed), so a replayed press meets the notes the
// recorded one met. None by default: the feeder then presses at once.
extern PlaybackFeeder playbackLaneFeeder;
void FeedDemoList(PlayState &play, int stage, Chart &chart);

// --- Chart resources ------------------------------------------------------

// Brings the key-sound slots (and, with the BGA option, the picture slots) in
// line with the chart; 1 when every named file loaded. Failures are listed
// on the back buffer in text style 7.
int LoadChartResources(Chart &chart);
// The line a failed file gets ("WAV0G:name Load Failed", the id in `base`
// as the chart writes it), on the screen while it fits above the loading
// strip (then one line counting the rest) and on standard error.
void ReportLoadFailure(const char *kind, int number, int base, std::string_view name, int &failures);

// The chart's pictures. `image` is a path, or a resource name ("#107") when
// `immediate` is 1. Shown before a chart is read and at start-up.
void ShowStageImage(std::string_view image, int immediate);
// Start-up: empties the 257 picture slots and makes the two work surfaces
// (640 x 480 and 256 x 256, filled with colour 0).
void PreparePictureSlots();
// Shutdown: releases the picture slots and the work surfaces.
void ReleasePictureSlots();
// The picture half of LoadChartResources: slots freed, kept or loaded, the
// video opened instead when there is one; failures counted on in `failures`.
void LoadChartPictures(Chart &chart, int &failures);
// Loads picture slot `number` from `path` (kept when it already holds that
// file) and defines its default crop record in the chart's table; 1 on
// success. A null path only forgets the slot's name.
int LoadBgaImage(int number, const char *path, Chart &chart);
// A bar and a count at the bottom of the screen while a chart's files load
// (at most about 20 updates a second, and always the last).
void ShowLoadProgress(int done, int total);

// --- Play screen -----------------------------------------------------------

// Lanes of `keyCount` keys beside the scratch, narrow when `layout.half`,
// shifted by `x` pixels.
void ComputeLayout(LaneLayout &layout, int32_t keyCount, int32_t x);
// The picture area: crops `base` and `layer` of the chart.
void DrawBga(const Chart &chart, int32_t base, int32_t layer);
void DrawPanel(const PlayState &play);
// The panel's volume, tone and effect keys on their own (the title runs them
// without a chart).
void RunPanelKeys();
void DrawLanes(const LaneLayout &layout);
void DrawKeys(const LaneLayout &layout);
void DrawBeams(const PlayStats &stats, const LaneLayout &layout, int twoGroups, int keyCount);
void DrawMeasureLines(const PlayState &play, const Chart &chart, int stage);
void DrawNote(int32_t y, int lane, int phase, const LaneLayout &layout);
// The gauges as the tick left them (it keeps them within -1000..10000).
void DrawGauges(uint32_t playPosition, const PlayStats &stats);
// Advances the flares and judgement words that judgements start through the
// laneFlash and judgeShown slots; part of the play's tick.
void TickPlayScreen(PlayStats &stats);
// The tick's last step: a combo that changed since the last call starts its
// zoom at `now`.
void NoteComboChanges(const PlayStats &stats, uint32_t now);
void DrawFlaresAndJudgements(const PlayStats &stats, const LaneLayout &layout, const Candidates &candidates);
void DrawCombo(const LaneLayout &layout, int side, int32_t combo, int32_t maxCombo);
void DrawScore(const PlayState &play, const PlayStats &stats);
// Resets the judgement, flare, beam and score animations at a play's start.
void ResetPlayScreen();
