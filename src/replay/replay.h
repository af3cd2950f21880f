// Replays: the codec that packs replay data, the replay buffer, the replay
// files of single charts and courses with their two reading passes, and the
// recording and play-back of a play's inputs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "play/play.h"
#include "settings/option_block.h"

// --- Codec ---------------------------------------------------------------------

// Largest data a replay block may decode to; a block claiming more is
// refused before anything is allocated (a 511-chart course stays far below).
constexpr size_t kReplayDataLimit = size_t{256} << 20;

// Block: L (4), P (4), N (4), N table entries (code length, code bits in 1, 2
// or 4 bytes, symbol), then the packed code stream; little-endian.
struct ReplayCodec {
  // Draws one progress frame: `saving` when compressing; `width` is the
  // bar's right end, 0-640. Called at most every 50 ms, never for short work.
  using Progress = void (*)(bool saving, int32_t width);

  const uint8_t *input = nullptr;  // owned by the caller
  size_t inputLength = 0;
  std::vector<uint8_t> output;  // the result; the caller may move it out
  Progress progress = nullptr;
  size_t outputLimit = kReplayDataLimit;  // decompression: larger L fails

  void SetInput(const uint8_t *data, size_t length);
  // 1 on success; 0 when memory runs out or (compression) a code would be
  // longer than 32 bits, or (decompression) the block is damaged.
  bool Compress();
  bool Decompress();
};

// The game's progress frame: black screen, "NOW REPLAY SAVING..." or
// "NOW REPLAY LOADING...", the bar at the bottom, presented.
void DrawReplayProgress(bool saving, int32_t width);

// --- Buffer --------------------------------------------------------------------

// A growable byte buffer with one cursor: while writing the cursor is the
// number of bytes written, after loading it is the read position.
struct ReplayBuffer {
  std::vector<uint8_t> storage;
  size_t size = 0;  // capacity while writing, data length after loading
  size_t cursor = 0;

  // Copies n bytes at the cursor; 0 (nothing changed) when it cannot grow.
  bool Append(const void *bytes, size_t n);
  // Copies up to n bytes from the cursor; a short read copies what is left
  // and moves the cursor to the end. Returns 1 only when all n were there.
  bool Read(void *destination, size_t n);
  size_t Tell() const { return cursor; }
  void Seek(size_t position);  // clamped to the size
  // The storage becomes these bytes; cursor 0.
  void LoadRaw(const uint8_t *bytes, size_t n);
  // The storage becomes the decompressed block; on failure nothing changes.
  bool LoadCompressed(const uint8_t *bytes, size_t n, ReplayCodec::Progress progress = nullptr);
  // Appends to `file` the compressed block of bytes 0 to the cursor, as a
  // 4-byte length and the block; nothing when compression fails.
  bool SaveCompressed(std::string &file, ReplayCodec::Progress progress = nullptr) const;
  void Clear();
};

// --- File contents ------------------------------------------------------------

// Scroll speeds by their stored index.
constexpr int kReplaySpeeds = 21;
extern const std::array<float, kReplaySpeeds> kReplaySpeedTable;
// Index of the first table speed equal to `speed`; 1 when none is.
uint32_t ReplaySpeedIndex(float speed);

// Key codes of input events: lanes 0-15, and 127 + the action for the play
// actions recorded as instant uses.
constexpr int kActionCodeBase = kActionInputBase;  // play/play.h
bool ValidInputCode(int code);

struct InputEvent {
  uint32_t press;
  uint8_t code;
  uint32_t release;
};

// One entry of the play-back list: a press or a release of a key code.
struct PlaybackEntry {
  uint32_t position;
  uint8_t code;
  uint8_t press;  // 1 press, 0 release
  uint32_t consumed;
};

constexpr size_t kReplayEventEntryBytes = 40;
constexpr size_t kReplayLongNoteEntryBytes = 48;
constexpr size_t kReplayInputEventBytes = 9;
constexpr size_t kReplayTailBytes = 76;
constexpr uint8_t kMarkerCurrent = 0x6A;  // "j"
constexpr uint8_t kMarkerOld = 0x68;      // "h"

// A chart record as stored, field by field.
struct ChartRecord {
  SongHeader header;
  uint32_t fingerprint, check;
  uint32_t eventCount, longNoteCount;  // B and A of the chart
  // A lane event's words as the file holds them (value carries the judge
  // offset of the play, hidden the long-note rule).
  struct StoredEvent {
    int32_t position, value, hidden, kind;
    float speed;
    int32_t judgement, isNote, measure;
  };
  struct Event {
    uint32_t index;
    StoredEvent event;
    uint32_t check;
  };
  std::vector<Event> events;  // the lane events
  std::array<uint32_t, 2> speedIndex;
  uint8_t marker;  // kMarkerCurrent, kMarkerOld or 0 for the oldest form
  uint8_t playMode, dpMethod;
  uint8_t kill, parabolic, sVariation, speedMode;  // modifier bytes 2, 4, 0, 3
  uint8_t modifierCheck;
  uint8_t moving;  // modifier byte 7
  uint8_t keyStyle, view, note;
  // A long note's words as the file holds them.
  struct StoredLongNote {
    int32_t start, end, value, done, lane;
    float speed;
    int32_t headState, judgement, spare, startMeasure, endMeasure;
  };
  struct Long {
    StoredLongNote longNote;
    uint32_t check;
  };
  std::vector<Long> longNotes;
  std::vector<InputEvent> inputs;  // newest first
  uint32_t inputCheck;
  uint8_t view2, keyStyle2, note2, playMode2;
  std::array<uint32_t, 2> speedIndex2;
  // The judge offset of the recorded play, in ms: it rides in the lane
  // events' value word, which older writers leave 0 and older readers skip.
  int32_t judgeOffsetMs = 0;
  // The long-note rule the play read a chart without #LNTYPE by: it rides in
  // the lane events' hidden word and the long notes' spare word (both 0 from
  // older writers, whose plays read by runs; older readers skip them).
  int8_t lnTypeDefault = kLnTypeRuns;
};

// Modifier bytes a replay keeps.
constexpr int kModSVariation = 0, kModKill = 2, kModSpeedMode = 3, kModParabolic = 4, kModMoving = 7;

// Check values (deterministic; writer and reader share them).
uint32_t RecordCheck(uint32_t fingerprint, uint32_t eventCount, uint32_t longNoteCount);
uint32_t EventCheck(uint32_t index, int32_t kind, int32_t position);
uint32_t LongNoteCheck(uint32_t index, int32_t lane, int32_t start, int32_t end);
uint8_t ModifierCheck(uint8_t dpMethod, uint8_t kill, uint8_t parabolic, uint8_t sVariation, uint8_t speedMode,
                      uint8_t moving);
uint32_t InputCheck(const std::vector<InputEvent> &inputs);

// Fingerprint of a chart: the records' content identifier of its bytes (every
// '#' line). The file form gives 0 for a file that cannot be read.
uint32_t ChartFingerprint(std::string_view bytes);
uint32_t ChartFileFingerprint(std::string_view path);

// Appends the record of `chart` as played under `block` and `modifiers` with
// `inputs` (oldest first; written newest first). `fingerprint` is the chart
// file's. 0 when the buffer cannot grow.
// `judgeOffsetMs` is the play's judge offset (the positions in `inputs` are
// already the judged ones).
bool AppendChartRecord(ReplayBuffer &buffer, const Chart &chart, uint32_t fingerprint, const OptionBlock &block,
                       const PlayModifiers &modifiers, const std::vector<InputEvent> &inputs,
                       int32_t judgeOffsetMs = 0);
// Reads one record at the buffer's cursor, checking every count against the
// bytes that follow; 0 for a short or damaged record (cursor then unspecified).
bool ParseChartRecord(ReplayBuffer &buffer, ChartRecord &record);

// Header pass: applies the record's speeds (SPEED1, SPEED2), options and
// modifier bytes to `block` and `modifiers`; block.replayVersionMark says
// whether the record is of the current form. 0 when the record is damaged
// or its modifier check fails (the modifier bytes are applied even then).
bool ReplayHeaderPass(const ChartRecord &record, OptionBlock &block, PlayModifiers &modifiers);
// Full pass against the chart now loaded (whose file has `fingerprint`):
// sets the recorded lanes and speeds of its notes and long notes, the start
// speeds and the second copies of the options, and fills `list` sorted by
// position then key code. 0 when any test fails.
bool ReplayFullPass(const ChartRecord &record, Chart &chart, uint32_t fingerprint, OptionBlock &block,
                    std::vector<PlaybackEntry> &list);

// Summary tail: the last 76 bytes of a replay file.
struct ReplayTail {
  uint8_t keyStyle;
  std::array<int32_t, 2> raw, maxRaw;
  int32_t scoreBase;
  std::array<int32_t, 12> counts;  // PlayStats slots 14-25
};
// `unranked` picks the second check form (course replays of unranked plays).
void WriteReplayTail(std::string &file, const PlayStats &stats, bool unranked);
// 1 when the bytes are a tail with either check form; `unranked` tells which.
bool ReadReplayTail(const uint8_t *bytes, size_t n, ReplayTail &tail, bool *unranked);
// The score the tail's figures give (side 1), as the records compute it.
int32_t ReplayTailScore(const ReplayTail &tail);

// --- Files ---------------------------------------------------------------------

// Replay file of a chart (.bms .bme .bml .bmson) or course (.rcr) file in `slot`
// (0-9); "[k]" marks slots above 0; with SCOREFOLDER 1 it lies in the score
// folder. "" when the source's extension has no replay form.
std::string ReplayPath(std::string_view source, int slot);

// Largest replay file read: a course of 60 stages of dense charts (20,000
// notes and as many presses each, about 1 MB a stage before packing) stays
// below it; a larger file is refused before anything is read.
constexpr size_t kMaxReplayFileBytes = size_t{64} << 20;
// Reads the replay file at `path` whole; 0 when it cannot be read, or when it
// is larger than kMaxReplayFileBytes, which `tool` (the program's name)
// then says on standard error.
bool ReadReplayFile(std::string_view path, std::string &bytes, const char *tool = "kvo");

// Whole replay files. The writers replace the file atomically.
bool BuildSingleReplayFile(std::string &file, const Chart &chart, uint32_t fingerprint, const OptionBlock &block,
                           const PlayModifiers &modifiers, const std::vector<InputEvent> &inputs,
                           const PlayStats &stats, int32_t judgeOffsetMs = 0);
bool BuildCourseReplayFile(std::string &file, const ReplayBuffer &courseData, const PlayStats &stats, bool unranked);
// The chart record of a single replay file into `buffer` (raw for the old
// magic, decompressed for the current one); 0 when it is not one.
bool LoadSingleReplayFile(std::string_view bytes, ReplayBuffer &buffer);
// The course data of a course replay file; 0 when it is not one.
bool LoadCourseReplayFile(std::string_view bytes, ReplayBuffer &buffer);

// Select screens: the line of replay slot `slot` of the chart or course at
// `source`: "%d %.2d.%.2d %.2d:%.2d" (slot, month, day, hour, minute of the
// file's time) and " %c %.7d %.5d" from its tail, or " _ _______ _____"
// when the tail cannot be read; "%d          -BLANK-" without a file.
std::string ReplaySlotLine(std::string_view source, int slot);

// --- Recording and play-back ------------------------------------------------------

// Replay slot chosen on the select screens (0-9).
extern int replaySlot;
// Inputs recorded during the running chart, oldest first.
extern std::vector<InputEvent> recordedInputs;
// The play-back list of the running chart and its next entry.
extern std::vector<PlaybackEntry> playbackList;
extern size_t playbackPosition;

// The play loop's hooks: the recorder (record mode) keeps lane presses and
// instant actions in recordedInputs; the feeder plays the play-back list in
// replay mode and the demo list in demo mode.
void RecordReplayInput(int code, uint32_t start, uint32_t end);
// Takes every entry up to the play position, in order: lanes are pressed or
// released as by the player (by FeedReplayLanes when it is the play loop's
// lane feeder, else at once); after an action's press the rest waits for the
// next frame.
void FeedReplayList(PlayState &play, int stage, Chart &chart);
void FeedReplayLanes(PlayState &play, int stage, Chart &chart);
void FeedPlayback(PlayState &play, int stage, Chart &chart);

// --- Single charts -----------------------------------------------------------
// Whether the replay of the chart at `chartPath` in `slot` exists (checked
// before a replay play starts).
bool OpenChartReplay(std::string_view chartPath, int slot);
// Applies the replay's recorded options and modifiers to the live settings;
// 1 on success.
bool ReadSingleReplayHeader(int slot, Chart *chart, OptionBlock &block, PlayModifiers &modifiers);
// Loads the replay's events into the play-back list; 1 on success.
bool ReadSingleReplay(int slot, Chart *chart);
// Writes the replay of the play just ended (record mode), played with the
// judge offset `judgeOffsetMs`.
void WriteSingleReplay(int slot, Chart *chart, const PlayStats &stats, int32_t judgeOffsetMs);
// Empties the play-back list.
void DestroyReplay();
// Frees the inputs recorded during a play.
void FreeRecordedInput();

// --- Courses -------------------------------------------------------------------
// Album id of the course being played: the records' course identifier of
// its charts' fingerprints in order.
uint64_t CourseAlbumId(const std::vector<SongHeader> &charts);
// The course replay buffer (one at a time).
extern ReplayBuffer courseReplayBuffer;
void CreateCourseReplayBuffer();
void DestroyCourseReplayBuffer();
bool CourseReplayBufferExists();
// Record mode: the course's album id (currentCourse.replayAlbumId, set when
// the course was chosen) and chart count at the buffer's start.
void AppendCourseReplayHeader();
// Play-back: loads `coursePath`'s replay in `slot` into the buffer; 1 on
// success, 0 when its chart count or album id differs from currentCourse's.
bool LoadCourseReplay(std::string_view coursePath, int slot);
size_t CourseReplayTell();
void CourseReplaySeek(size_t position);
// Play-back: reads the next stage's options into the live settings without
// moving the buffer position; 1 on success.
bool PeekStageOptions();
// Play-back: loads the next stage's events (moving past the stage); 1 on success.
bool ReadStageEvents(Chart *chart);
// Record mode: appends one stage's record with the recorded inputs and the
// judge offset they were judged with.
void AppendStageEvents(Chart *chart, int32_t judgeOffsetMs);
// Record mode: writes the course replay of `coursePath` in `slot`.
void WriteCourseReplay(std::string_view coursePath, int slot, const PlayStats &stats);
