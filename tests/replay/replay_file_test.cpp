// Replay files keep a chart's lanes, speeds, options and inputs: written and
// read back they give the same chart arrangement and play-back list, old
// forms still read, the names follow the chart and slot, the tail is the last
// 76 bytes, and an edited chart or a damaged file fails the read without
// touching memory outside the data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "chart/chart.h"
#include "course/course.h"
#include "platform/files.h"
#include "platform/random.h"
#include "replay/replay.h"

namespace {

// Play notes sit on channels 11 to 18; the last line uses channel 01, the background channel, so
// the chart also carries events that belong to no lane.
const char *kSingle =
    "#PLAYER 1\n#GENRE g\n#TITLE single\n#ARTIST a\n#BPM 120\n#PLAYLEVEL 3\n#RANK 2\n#TOTAL 300\n#WAV01 a.wav\n"
    "#WAV02 b.wav\n#00111:01010101\n#00112:0001\n#00113:01020102\n#00114:0101\n#00115:02\n#00118:0101\n"
    "#00211:01000100\n#00216:01\n#00201:0202\n";
// Channels 21 to 29 belong to the second side, so shuffling and the stored speeds get exercised on
// both halves of the lanes.
const char *kDouble =
    "#PLAYER 3\n#GENRE g\n#TITLE double\n#ARTIST a\n#BPM 150\n#PLAYLEVEL 7\n#WAV01 a.wav\n"
    "#00111:0101\n#00112:01\n#00121:01010101\n#00125:0001\n#00129:01\n#00216:0101\n#00226:01\n";
// LNTYPE 1 pairs the objects on the 5x channels: the first opens a long note and the second closes
// it. Read that way the three lines give one long note each, for example channel 51 from the start
// of measure 1 to its last quarter.
const char *kLong =
    "#PLAYER 1\n#GENRE g\n#TITLE long\n#ARTIST a\n#BPM 140\n#PLAYLEVEL 5\n#LNTYPE 1\n#WAV01 a.wav\n"
    "#00111:01000100\n#00151:01000001\n#00153:0001000000000001\n#00252:0101\n#00213:01\n";
// Background sound only, so a record is also built with no lane events at all.
const char *kNoLanes = "#PLAYER 1\n#TITLE bgm only\n#BPM 120\n#WAV01 a.wav\n#00101:01010101\n";

// Each test gets a folder of its own and freshly reset global settings. Charts made through Load
// belong to the fixture and stay valid until TearDown.
class ReplayFiles : public ::testing::Test {
 protected:
  // The folder name joins suite and test name, so tests do not meet in each other's files, and it
  // is emptied first in case an earlier run stopped before its TearDown. The settings are globals
  // that outlive a test, which is why they are set here and not only where a test changes them.
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string(KVO_BINARY_DIR) + "/tests-replay-tmp/" + info->test_suite_name() + "." + info->name() + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    options = OptionBlock{};
    playModifiers = PlayModifiers{};
    options.playMode = 1;
    options.keyStyle = 1;
    options.speed1 = options.speed2 = 1.0f;
    options.currentSpeed1P = options.currentSpeed2P = 1.0f;
    scoreFolder = dir + "SCORE_FILES/";
  }
  void TearDown() override {
    for (Chart *c : charts) FreeChart(c);
    std::filesystem::remove_all(dir);
  }
  // Binary mode keeps the line ends as given. The stream is a temporary, so the file is flushed
  // and closed before the path is returned and can be loaded at once.
  std::string Write(const std::string &name, const std::string &text) {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  }
  // The arrangement depends on the seed and on the global options and playModifiers at the moment
  // of the call, so a test must set those first. The same path, settings and seed are used where
  // the same chart is wanted again. A chart that fails to load comes back null and is not kept for
  // freeing.
  Chart *Load(const std::string &path, uint32_t seed) {
    SeedGameRandom(seed);
    Chart *c = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    if (c) charts.push_back(c);
    return c;
  }
  std::string dir;
  std::vector<Chart *> charts;
};

// A play's inputs, oldest first: lanes and the instant actions.
std::vector<InputEvent> SomeInputs(int n, uint32_t seed) {
  // A fixed seed makes the list repeatable: tests call this twice with the same arguments and rely
  // on getting the same inputs.
  std::mt19937 rng(seed);
  const uint8_t actions[] = {134, 148, 149, 150, 151, 152, 153, 154, 155};
  std::vector<InputEvent> out;
  uint32_t at = 1024;
  for (int i = 0; i < n; ++i) {
    // The step is 0 to 299, so positions never go down, but two inputs may share one; the
    // play-back order then has to fall back on the key code.
    at += static_cast<uint32_t>(rng() % 300);
    if (rng() % 5 == 0) {
      // An instant action has no length: its release equals its press.
      out.push_back({at, actions[rng() % 9], at});
    } else {
      // Braced initialisers are evaluated left to right, so the lane is drawn before the hold
      // length and the seed fixes both.
      out.push_back({at, static_cast<uint8_t>(rng() % 16), static_cast<uint32_t>(at + rng() % 200)});
    }
  }
  return out;
}

// One set of settings to send through a file: the option fields, then the modifier bytes, the two
// speeds and how many inputs to make up.
struct RecordCase {
  const char *name;
  const char *text;
  int8_t playMode, note, view, keyStyle;
  uint8_t speedMode, sVariation, kill, bend, scan;
  float speed1, speed2;
  int inputs;
};

// The speeds are compared exactly after the round trip, so each must be in the replay's speed
// table; one outside it would come back as 0.5. The scan values leave out the upward bit because
// the test adds it itself.
const RecordCase kCases[] = {
    {"single plain", kSingle, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0},
    {"single random lanes, per-note speeds", kSingle, 1, 2, 3, 1, 2, 1, 2, 1, kScanMoving, 2.5f, 0.7f, 40},
    {"single mirror, per-lane speeds", kSingle, 1, 1, 5, 0, 1, 0, 0, 2, kScanScanner, 256.0f, 5.0f, 7},
    {"double shuffled", kDouble, 3, 2, 1, 1, 2, 0, 0, 0, kScanScanner | kScanMoving, 3.0f, 3.0f, 300},
    {"long notes random", kLong, 1, 2, 0, 1, 2, 1, 0, 0, 0, 0.2f, 128.0f, 25},
    {"no lane events", kNoLanes, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 3},
};

// Each case goes the whole way: load and record, wipe the settings, header pass, load the chart
// with another seed, full pass, compare. The order matters, since the header pass must restore the
// settings before the chart is read again under them.
TEST_F(ReplayFiles, SingleReplaysReadBackTheirArrangementOptionsAndInputs) {
  for (const RecordCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string(c.name) + ".bme", c.text);
    options = OptionBlock{};
    options.playMode = c.playMode;
    options.note = c.note;
    options.view = c.view;
    options.keyStyle = c.keyStyle;
    options.dpMethod = 1;
    // The record is made from the current speeds, while the header pass hands them back in speed1
    // and speed2, so the checks below look at different fields from those set here.
    options.currentSpeed1P = c.speed1;
    options.currentSpeed2P = c.speed2;
    playModifiers = PlayModifiers{};
    playModifiers.bytes[kDModeByte] = c.speedMode;
    playModifiers.bytes[kScratchVariationByte] = c.sVariation;
    playModifiers.bytes[kKillByte] = c.kill;
    playModifiers.bytes[kBendByte] = c.bend;
    playModifiers.bytes[kScanFlagsByte] = c.scan | kScanUpward;  // the direction bit is not kept
    Chart *played = Load(path, 1234);
    ASSERT_NE(played, nullptr);
    const std::vector<InputEvent> inputs = SomeInputs(c.inputs, 99);
    PlayStats stats{};
    stats[kStatRaw] = 500;
    stats[kStatMaxRaw] = 1000;
    stats[kStatScoreBase] = 200000;
    std::string file;
    ASSERT_TRUE(BuildSingleReplayFile(file, *played, ChartFileFingerprint(path), options, playModifiers, inputs, stats));
    // This signature opens the form with a length, a block and a tail. The loader also takes the
    // other signature, used further down, where the bare record follows directly.
    EXPECT_EQ(file.substr(0, 11), std::string("replay_kvo\x1A"));

    // Another player's settings: the header pass brings the recorded ones.
    const OptionBlock recorded = options;
    options = OptionBlock{};
    options.speed1 = options.speed2 = 1.0f;
    playModifiers = PlayModifiers{};
    ReplayBuffer buffer;
    ASSERT_TRUE(LoadSingleReplayFile(file, buffer));
    ChartRecord record;
    ASSERT_TRUE(ParseChartRecord(buffer, record));
    // The parser must use up the buffer exactly; bytes left over would mean writer and parser
    // disagree on the layout.
    EXPECT_EQ(buffer.Tell(), buffer.size);
    ASSERT_TRUE(ReplayHeaderPass(record, options, playModifiers));
    EXPECT_EQ(options.replayVersionMark, 1);
    EXPECT_EQ(options.playMode, c.playMode);
    EXPECT_EQ(options.note, c.note);
    EXPECT_EQ(options.view, c.view);
    EXPECT_EQ(options.keyStyle, c.keyStyle);
    EXPECT_EQ(options.dpMethod, 1);
    EXPECT_EQ(options.speed1, c.speed1);
    EXPECT_EQ(options.speed2, c.speed2);
    EXPECT_EQ(playModifiers.bytes[kDModeByte], c.speedMode);
    EXPECT_EQ(playModifiers.bytes[kScratchVariationByte], c.sVariation);
    EXPECT_EQ(playModifiers.bytes[kKillByte], c.kill);
    EXPECT_EQ(playModifiers.bytes[kBendByte], c.bend);
    EXPECT_EQ(playModifiers.bytes[kScanFlagsByte], c.scan);

    // Parsed again with another draw of the generator, the chart gets the
    // recorded lanes and speeds back.
    Chart *again = Load(path, 777);
    ASSERT_NE(again, nullptr);
    // Only random lanes and per-note speeds are expected to change with the seed. For these cases
    // the test first proves that the new draw differs from the recorded one; otherwise the
    // comparison after the full pass could succeed without the pass having restored anything.
    if (c.note == 2 || c.speedMode == 2) {
      int differs = 0;
      for (size_t i = 0; i < again->events.size() && i < played->events.size(); ++i)
        differs += again->events[i].kind != played->events[i].kind || again->events[i].speed != played->events[i].speed;
      for (size_t i = 0; i < again->longNotes.size() && i < played->longNotes.size(); ++i)
        differs += again->longNotes[i].lane != played->longNotes[i].lane || again->longNotes[i].speed != played->longNotes[i].speed;
      EXPECT_GT(differs, 0) << "the second draw should arrange the chart otherwise";
    }
    std::vector<PlaybackEntry> list;
    // The full pass writes the recorded lanes and speeds into the freshly read chart and fills the
    // play-back list, so it has to run before the comparisons.
    ASSERT_TRUE(ReplayFullPass(record, *again, ChartFileFingerprint(path), options, list));
    ASSERT_EQ(again->events.size(), played->events.size());
    for (size_t i = 0; i < again->events.size(); ++i) {
      EXPECT_EQ(again->events[i].kind, played->events[i].kind) << i;
      // Speeds are compared for lane events only; for the other events the kind alone has to
      // agree.
      if (played->events[i].kind < kLanes) {
        EXPECT_EQ(again->events[i].speed, played->events[i].speed) << i;
      }
    }
    ASSERT_EQ(again->longNotes.size(), played->longNotes.size());
    for (size_t i = 0; i < again->longNotes.size(); ++i) {
      EXPECT_EQ(again->longNotes[i].lane, played->longNotes[i].lane) << i;
      EXPECT_EQ(again->longNotes[i].speed, played->longNotes[i].speed) << i;
    }
    EXPECT_EQ(options.currentSpeed1P, recorded.currentSpeed1P);
    EXPECT_EQ(options.currentSpeed2P, recorded.currentSpeed2P);
    // Two entries per input, by position then key code, presses where they were.
    ASSERT_EQ(list.size(), inputs.size() * 2);
    for (size_t i = 1; i < list.size(); ++i) {
      // Equal codes are allowed at one position, since an instant action presses and releases at
      // the same place.
      EXPECT_TRUE(list[i - 1].position < list[i].position ||
                  (list[i - 1].position == list[i].position && list[i - 1].code <= list[i].code));
    }
    size_t presses = 0;
    for (const PlaybackEntry &e : list) {
      // The feeder marks entries as it takes them, so a new list must start with none marked.
      EXPECT_EQ(e.consumed, 0u);
      presses += e.press;
    }
    EXPECT_EQ(presses, inputs.size());
    ASSERT_EQ(record.inputs.size(), inputs.size());
    // With 40 inputs, entry 0 of the record is input 39 and entry 39 is input 0.
    for (size_t i = 0; i < inputs.size(); ++i) {  // newest first in the file
      EXPECT_EQ(record.inputs[i].press, inputs[inputs.size() - 1 - i].press);
      EXPECT_EQ(record.inputs[i].code, inputs[inputs.size() - 1 - i].code);
    }
  }
}

// The index is not in order of speed: 256 is at 18, but 5 is at 19 and 2.5 at 20. Stored indexes
// depend on these places, so sorting the table would change what existing replays mean.
TEST_F(ReplayFiles, SpeedsOffTheTableStoreIndexOne) {
  struct {
    float speed;
    uint32_t index;
  } cases[] = {{0.2f, 0}, {0.5f, 1}, {0.33f, 1}, {7.0f, 1}, {256.0f, 18}, {5.0f, 19}, {2.5f, 20}, {1.0f, 3}};
  for (auto c : cases) {
    EXPECT_EQ(ReplaySpeedIndex(c.speed), c.index) << c.speed;
  }
  // Stored and read back, 0.33 comes back as 0.5.
  const std::string path = Write("s.bms", kSingle);
  Chart *chart = Load(path, 1);
  options.currentSpeed1P = 0.33f;
  options.currentSpeed2P = 0.5f;
  ReplayBuffer buffer;
  // The fingerprint 5 matches no particular chart; the header pass does not need it, only the full
  // pass compares it with the chart file.
  ASSERT_TRUE(AppendChartRecord(buffer, *chart, 5, options, playModifiers, {}));
  // After writing, the cursor marks the end of the record. Size is cut to it and the cursor goes
  // back to 0 so the parser sees exactly the written bytes.
  buffer.size = buffer.cursor;
  buffer.Seek(0);
  ChartRecord record;
  ASSERT_TRUE(ParseChartRecord(buffer, record));
  ASSERT_TRUE(ReplayHeaderPass(record, options, playModifiers));
  // Both speeds end at index 1: 0.33 because it is not in the table, 0.5 because that is its own
  // place.
  EXPECT_EQ(options.speed1, 0.5f);
  EXPECT_EQ(options.speed2, 0.5f);
}

// The last letter of the chart's extension is kept after RR, so abc.bms and abc.bme do not share a
// replay. Slot 0 has no bracket. Without a chart extension in the file name itself the path is
// empty; a dot in a folder name does not count.
TEST_F(ReplayFiles, NamesFollowTheSourceAndSlot) {
  struct {
    const char *source;
    int slot;
    int8_t scoreFolderOn;
    std::string expected;
  } cases[] = {
      {"/s/abc.bms", 0, 0, "/s/abc.RRS"},
      {"/s/abc.bms", 3, 0, "/s/abc[3].RRS"},
      {"/s/abc.bme", 2, 0, "/s/abc[2].RRE"},
      {"/s/x.BmL", 9, 0, "/s/x[9].RRL"},
      {"/c/TEST.RCR", 0, 0, "/c/TEST.RRR"},
      {"/s/song.ogg", 0, 0, ""},
      {"/s/dot.folder/chart", 0, 0, ""},
      {"/s/noext", 1, 0, ""},
      {"/one/abc.bme", 4, 1, "SCORE/abc[4].RRE"},
      {"/two/abc.bme", 4, 1, "SCORE/abc[4].RRE"},  // two charts share one name there
  };
  // The global string is the folder, while options.scoreFolder is the switch that makes names use
  // it. With the switch on, the chart's own directory is dropped.
  scoreFolder = "SCORE/";
  for (const auto &c : cases) {
    options.scoreFolder = c.scoreFolderOn;
    EXPECT_EQ(ReplayPath(c.source, c.slot), c.expected) << c.source << " " << c.slot;
  }
}

// The older forms are cut out of a freshly written current record, so the byte offsets here follow
// the layout that AppendChartRecord writes and must change with it.
TEST_F(ReplayFiles, OldFormsStillRead) {
  const std::string path = Write("old.bme", kSingle);
  options.playMode = 1;
  options.keyStyle = 1;
  options.view = 2;
  options.note = 1;
  options.dpMethod = 2;
  playModifiers.bytes[kKillByte] = 2;
  playModifiers.bytes[kScanFlagsByte] = kScanMoving;
  Chart *chart = Load(path, 3);
  const std::vector<InputEvent> inputs = SomeInputs(5, 4);
  ReplayBuffer buffer;
  ASSERT_TRUE(AppendChartRecord(buffer, *chart, ChartFileFingerprint(path), options, playModifiers, inputs));
  // Only the bytes up to the cursor belong to the record; the storage behind it may be larger.
  std::string current(reinterpret_cast<const char *>(buffer.storage.data()), buffer.cursor);
  // The marker follows the header, 5 counts, the lane events and two speeds.
  size_t lanes = 0;
  for (const ChartEvent &e : chart->events) lanes += e.kind < kLanes;
  // The five counts take 4 bytes each and a lane event 40. With 17 lane events the marker lies 20
  // + 680 + 8 = 708 bytes after the song header.
  const size_t marker = kSongHeaderBytes + 20 + 40 * lanes + 8;
  // Confirms the computed offset before any bytes are cut, so a layout change stops the test here
  // and not in a confusing later check.
  ASSERT_EQ(static_cast<uint8_t>(current[marker]), kMarkerCurrent);

  // "h": no "moving" byte, its check byte made without it.
  std::string h = current;
  h[marker] = static_cast<char>(kMarkerOld);
  // The byte 8 past the marker goes, and the check byte just before it is made anew. The two 2s
  // are the dpMethod and kill values set above; the remaining settings are 0.
  h.erase(marker + 8, 1);
  h[marker + 7] = static_cast<char>(ModifierCheck(2, 2, 0, 0, 0, 0));
  // No marker: the play mode stands in its place, then key style, VIEW, NOTE.
  std::string none = current;
  // Nine bytes go, the marker and the eight after it, and one comes in, so the record is 8 bytes
  // shorter. The inserted 1 has to agree with the playMode set at the top of the test.
  none.erase(marker, 9);
  none.insert(marker, 1, '\x01');

  for (const auto &[form, record] : {std::pair{"h", h}, std::pair{"none", none}}) {
    SCOPED_TRACE(form);
    const std::string file = std::string("kvo_replay\x1A", 11) + record;
    options = OptionBlock{};
    // These start values differ from the recorded ones, so it shows whether a form wrote them or
    // left them alone.
    options.dpMethod = 0;
    playModifiers = PlayModifiers{};
    playModifiers.bytes[kScanFlagsByte] = kScanScanner;
    ReplayBuffer loaded;
    ASSERT_TRUE(LoadSingleReplayFile(file, loaded));
    ChartRecord parsed;
    ASSERT_TRUE(ParseChartRecord(loaded, parsed));
    ASSERT_TRUE(ReplayHeaderPass(parsed, options, playModifiers));
    // Mark 0 tells an old form from the current one, which gives 1. It must still be 0 after the
    // full pass below.
    EXPECT_EQ(options.replayVersionMark, 0);
    EXPECT_EQ(options.view, 2);
    EXPECT_EQ(options.note, 1);
    EXPECT_EQ(options.playMode, 1);
    // The form is a plain character pointer here; building a string compares the text and not the
    // address.
    if (std::string(form) == "h") {
      EXPECT_EQ(options.dpMethod, 2);
      EXPECT_EQ(playModifiers.bytes[kKillByte], 2);
      EXPECT_EQ(playModifiers.bytes[kScanFlagsByte], 0);  // "moving" reads as 0
    } else {
      EXPECT_EQ(options.dpMethod, 0);  // nothing stored, nothing changed
      EXPECT_EQ(playModifiers.bytes[kScanFlagsByte], kScanScanner);
    }
    Chart *again = Load(path, 3);
    std::vector<PlaybackEntry> list;
    EXPECT_TRUE(ReplayFullPass(parsed, *again, ChartFileFingerprint(path), options, list));
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(options.replayVersionMark, 0);
  }
}

// A replay keeps the long-note rule its play read a chart without #LNTYPE
// by, so it reads the chart the same way whatever the watcher's
// LNTYPEDEFAULT; a record from before the rule was kept reads by runs.
TEST_F(ReplayFiles, TheLongNoteRuleTravelsWithTheReplay) {
  // Channel 51 holds two objects and the chart names no LNTYPE, so the default decides: read as a
  // pair they are one long note, read as runs they are two.
  const std::string path =
      Write("rule.bme", "#PLAYER 1\n#TITLE no lntype\n#BPM 120\n#WAV01 a.wav\n#00111:0101\n#00151:01000100\n");
  for (int8_t recorded : {kLnTypePairs, kLnTypeRuns}) {
    for (int8_t watcher : {kLnTypePairs, kLnTypeRuns}) {
      SCOPED_TRACE(std::to_string(recorded) + " watched with " + std::to_string(watcher));
      options.lnTypeDefault = recorded;
      Chart *chart = Load(path, 3);
      ASSERT_EQ(chart->longNotes.size(), recorded == kLnTypePairs ? 1u : 2u);
      ReplayBuffer buffer;
      // The rule is taken from options while the record is made, so this must come before the
      // watcher's value is put in.
      ASSERT_TRUE(AppendChartRecord(buffer, *chart, ChartFileFingerprint(path), options, playModifiers,
                                    SomeInputs(4, 2)));
      options.lnTypeDefault = watcher;
      ReplayBuffer loaded;
      loaded.LoadRaw(buffer.storage.data(), buffer.cursor);
      ChartRecord parsed;
      ASSERT_TRUE(ParseChartRecord(loaded, parsed));
      ASSERT_TRUE(ReplayHeaderPass(parsed, options, playModifiers));
      EXPECT_EQ(options.lnTypeDefault, recorded);
      // Loading comes after the header pass on purpose: by then lnTypeDefault is the recorded
      // rule, whichever one the watcher had.
      Chart *again = Load(path, 3);
      EXPECT_EQ(again->longNotes.size(), chart->longNotes.size());
      std::vector<PlaybackEntry> list;
      EXPECT_TRUE(ReplayFullPass(parsed, *again, ChartFileFingerprint(path), options, list));
    }
  }
  // The rule rides in the first lane event's hidden word; older writers left
  // it 0, and their plays read by runs: a pairs play then no longer matches.
  options.lnTypeDefault = kLnTypePairs;
  Chart *chart = Load(path, 3);
  ReplayBuffer buffer;
  ASSERT_TRUE(AppendChartRecord(buffer, *chart, ChartFileFingerprint(path), options, playModifiers, {}));
  // The word lies 12 bytes into the first lane event, which itself follows the header and the 20
  // bytes of counts. A chart without lane events has no such place to keep the rule.
  const size_t hidden = kSongHeaderBytes + 20 + 4 + 8;
  ASSERT_EQ(buffer.storage[hidden], kLnTypePairs);
  buffer.storage[hidden] = 0;
  ReplayBuffer loaded;
  loaded.LoadRaw(buffer.storage.data(), buffer.cursor);
  ChartRecord parsed;
  ASSERT_TRUE(ParseChartRecord(loaded, parsed));
  EXPECT_EQ(parsed.lnTypeDefault, kLnTypeRuns);
  ASSERT_TRUE(ReplayHeaderPass(parsed, options, playModifiers));
  Chart *again = Load(path, 3);
  std::vector<PlaybackEntry> list;
  EXPECT_EQ(again->longNotes.size(), 2u);
  // The record holds one long note, but the chart read by runs has two, so the recorded
  // arrangement cannot be laid over it.
  EXPECT_FALSE(ReplayFullPass(parsed, *again, ChartFileFingerprint(path), options, list));
}

TEST_F(ReplayFiles, AChartEditedAfterRecordingFailsTheFullPass) {
  const std::string path = Write("edit.bme", kSingle);
  Chart *chart = Load(path, 5);
  std::string file;
  PlayStats stats{};
  // The replay is built once from the unedited chart; each edit below then replaces the chart file
  // under the same path.
  ASSERT_TRUE(BuildSingleReplayFile(file, *chart, ChartFileFingerprint(path), options, playModifiers, SomeInputs(9, 1), stats));
  struct {
    const char *what;
    std::string text;
  } edits[] = {
      {"a note moved", std::string(kSingle) + "#00311:01\n"},
      {"the title", std::string(kSingle).replace(std::string(kSingle).find("single"), 6, "Single")},
      {"a comment line only", std::string(kSingle) + "just a comment\n"},
  };
  for (const auto &e : edits) {
    SCOPED_TRACE(e.what);
    Write("edit.bme", e.text);
    Chart *again = Load(path, 5);
    ReplayBuffer buffer;
    ASSERT_TRUE(LoadSingleReplayFile(file, buffer));
    ChartRecord record;
    ASSERT_TRUE(ParseChartRecord(buffer, record));
    std::vector<PlaybackEntry> list;
    // The fingerprint is taken from the edited file. That is what catches the changed title, which
    // moves no note and would leave the events equal.
    const bool passes = ReplayFullPass(record, *again, ChartFileFingerprint(path), options, list);
    // Lines without '#' are not the chart's content.
    EXPECT_EQ(passes, std::string(e.what) == "a comment line only");
    if (!passes) {
      // A refused replay must not leave a half-filled list behind that could be fed to a play.
      EXPECT_TRUE(list.empty());
    }
  }
}

// Records whose check values were made to fit, but whose contents no chart
// or play could give, fail too.
TEST_F(ReplayFiles, MadeUpValuesFailEvenWithFittingChecks) {
  const std::string path = Write("m.bme", kSingle);
  Chart *chart = Load(path, 8);
  const uint32_t fingerprint = ChartFileFingerprint(path);
  ReplayBuffer buffer;
  ASSERT_TRUE(AppendChartRecord(buffer, *chart, fingerprint, options, playModifiers, SomeInputs(4, 2)));
  buffer.size = buffer.cursor;
  buffer.Seek(0);
  ChartRecord good;
  // The base record is sound, and each case spoils its own copy, so a refusal comes from that one
  // edit.
  ASSERT_TRUE(ParseChartRecord(buffer, good));
  using Edit = void (*)(ChartRecord &);
  struct {
    const char *what;
    Edit edit;
  } cases[] = {
      {"lane 40", [](ChartRecord &r) {
         // The check is made again for lane 40, so it fits and the refusal has to come from the
         // range of the lane itself.
         r.events[0].event.kind = 40;
         r.events[0].check = EventCheck(r.events[0].index, 40, r.events[0].event.position);
       }},
      {"speed NaN", [](ChartRecord &r) { r.events[1].event.speed = std::nanf(""); }},
      {"key code 50", [](ChartRecord &r) {
         // Code 50 is neither a lane nor an action code. The input check covers the whole list, so
         // it is recomputed after the change.
         r.inputs[0].code = 50;
         r.inputCheck = InputCheck(r.inputs);
       }},
      {"event kind changed without its check", [](ChartRecord &r) { r.events[2].event.kind ^= 1; }},
      {"inputs changed without their check", [](ChartRecord &r) { r.inputs[1].press += 1; }},
      {"second copy of VIEW differs", [](ChartRecord &r) { r.view2 = static_cast<uint8_t>(r.view + 1); }},
      {"second speed differs", [](ChartRecord &r) { r.speedIndex2[0] = r.speedIndex[0] + 1; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ChartRecord r = good;
    c.edit(r);
    // A fresh chart is loaded for each case, because the full pass writes into the chart it is
    // given.
    Chart *again = Load(path, 8);
    std::vector<PlaybackEntry> list;
    EXPECT_FALSE(ReplayFullPass(r, *again, fingerprint, options, list));
    EXPECT_TRUE(list.empty());
  }
  // Settings out of their ranges fail the header pass and change nothing.
  ChartRecord r = good;
  r.playMode = 9;
  OptionBlock before = options;
  EXPECT_FALSE(ReplayHeaderPass(r, options, playModifiers));
  EXPECT_EQ(options.playMode, before.playMode);
  r = good;
  // The speed test above reaches index 20, so 21 is the first value past the table.
  r.speedIndex[1] = 21;
  EXPECT_FALSE(ReplayHeaderPass(r, options, playModifiers));
  r = good;
  // A modifier check that does not fit is treated differently from a setting out of range: the
  // pass returns false, yet the modifiers have already been written. A caller that wants the old
  // settings after a failure must keep its own copy.
  r.modifierCheck ^= 1;
  playModifiers.bytes[kKillByte] = 0;
  r.kill = 2;
  EXPECT_FALSE(ReplayHeaderPass(r, options, playModifiers));
  EXPECT_EQ(playModifiers.bytes[kKillByte], 2);  // applied even so
}

// Damage is tried in both file forms: cut at every length, then with random bit flips. A failed
// read is a fine result; what must hold is that no cut is accepted and no chart is left with an
// impossible event kind.
TEST_F(ReplayFiles, EveryCutAndManyFlipsFailCleanly) {
  const std::string path = Write("cut.bme", kLong);
  Chart *chart = Load(path, 2);
  const uint32_t fingerprint = ChartFileFingerprint(path);
  PlayStats stats{};
  std::string file;
  ASSERT_TRUE(BuildSingleReplayFile(file, *chart, fingerprint, options, playModifiers, SomeInputs(30, 3), stats));
  ReplayBuffer raw;
  ASSERT_TRUE(AppendChartRecord(raw, *chart, fingerprint, options, playModifiers, SomeInputs(30, 3)));
  const std::string record(reinterpret_cast<const char *>(raw.storage.data()), raw.cursor);
  for (size_t cut = 0; cut < record.size(); ++cut) {
    ReplayBuffer b;
    // The form without length or tail has nothing to tell the loader that bytes are missing, so
    // loading succeeds even with an empty record and the parser has to notice the cut.
    ASSERT_TRUE(LoadSingleReplayFile(std::string("kvo_replay\x1A", 11) + record.substr(0, cut), b));
    ChartRecord r;
    ASSERT_FALSE(ParseChartRecord(b, r)) << cut;
  }
  for (size_t cut = 0; cut < file.size(); ++cut) {
    ReplayBuffer b;
    // With a length and a tail in the file, the loader itself refuses every shorter copy, from the
    // empty file to one missing only its last byte.
    ASSERT_FALSE(LoadSingleReplayFile(file.substr(0, cut), b)) << cut;
  }
  std::mt19937 rng(5);
  int readBack = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::string damaged = std::string("kvo_replay\x1A", 11) + record;
    // Each flip changes one bit after the 11-byte signature. Flips may fall on the same bit and
    // cancel out, so a trial can end with less damage than three bits.
    for (int f = 0; f < 3; ++f) damaged[11 + rng() % record.size()] ^= static_cast<char>(1 << (rng() % 8));
    ReplayBuffer b;
    ASSERT_TRUE(LoadSingleReplayFile(damaged, b));
    ChartRecord r;
    if (!ParseChartRecord(b, r)) continue;
    // The passes work on copies; settings from a damaged record written into the globals would
    // change how the next trial loads its chart.
    OptionBlock block = options;
    PlayModifiers mods = playModifiers;
    // The result is ignored so that the full pass also meets records whose header was refused.
    ReplayHeaderPass(r, block, mods);
    Chart *again = Load(path, 2);
    std::vector<PlaybackEntry> list;
    readBack += ReplayFullPass(r, *again, fingerprint, block, list);
    // Checked whether or not the pass accepted the record: a kind must be a lane or lie at 512 and
    // above, as a value between could be used as a lane index.
    for (const ChartEvent &e : again->events) ASSERT_TRUE(e.kind >= 0 && (e.kind < kLanes || e.kind >= 512));
    // Freed at once so that 400 trials do not pile up charts. The chart just loaded is the last in
    // the list, and it must be taken out or TearDown would free it a second time.
    FreeChart(again);
    charts.pop_back();
  }
  // Flips in the header's spare bytes or judgement fields leave a playable replay.
  EXPECT_LT(readBack, 400);
}

// Readers find the tail by counting back from the end of the file, so it must not depend on how
// long the block before it is; the three input counts make blocks of very different sizes.
TEST_F(ReplayFiles, TheTailIsTheLast76BytesWhateverTheBlock) {
  const std::string path = Write("t.bme", kSingle);
  Chart *chart = Load(path, 2);
  PlayStats stats{};
  stats[kStatRaw] = 1234;
  stats[kStatRaw + 1] = 99;
  stats[kStatMaxRaw] = 2000;
  stats[kStatScoreBase] = 200000;
  stats[StatCountSlot(kYell, 0)] = 40;
  stats[StatCountSlot(kYell2, 0)] = 7;
  stats[StatCountSlot(kMiss, 1)] = 3;
  options.keyStyle = 0;
  for (int inputs : {0, 10, 5000}) {
    std::string file;
    ASSERT_TRUE(BuildSingleReplayFile(file, *chart, 1, options, playModifiers, SomeInputs(inputs, 6), stats));
    ReplayTail tail;
    // Starts as true so that the false below can only come from the read.
    bool unranked = true;
    ASSERT_TRUE(ReadReplayTail(reinterpret_cast<const uint8_t *>(file.data()), file.size(), tail, &unranked));
    EXPECT_FALSE(unranked);
    EXPECT_EQ(tail.keyStyle, 0);
    EXPECT_EQ(tail.raw[0], 1234);
    EXPECT_EQ(tail.raw[1], 99);
    EXPECT_EQ(tail.maxRaw[0], 2000);
    EXPECT_EQ(tail.scoreBase, 200000);
    EXPECT_EQ(tail.counts[0], 40);
    EXPECT_EQ(tail.counts[2], 7);
    // The two sides lie next to each other for each judgement: kYell of side 0 is count 0, kYell2
    // of side 0 is count 2, and kMiss of side 1 is count 11.
    EXPECT_EQ(tail.counts[11], 3);
    // Raw score over maximum times the base: 1234 / 2000 * 200000 = 123400.
    EXPECT_EQ(ReplayTailScore(tail), 123400);
    // The block length is stored low byte first at offset 11. The top byte is widened to unsigned
    // before the shift, because shifting it as an int by 24 could reach the sign bit.
    const uint32_t m = static_cast<uint8_t>(file[11]) | static_cast<uint8_t>(file[12]) << 8 |
                       static_cast<uint8_t>(file[13]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[14])) << 24;
    // 15 is the 11-byte signature plus the 4-byte length.
    EXPECT_EQ(file.size(), 15 + m + 76);
    EXPECT_EQ(file.substr(15 + m, 3), "rp5");
    // An edited score no longer matches its check.
    file[file.size() - 76 + 4] ^= 1;
    EXPECT_FALSE(ReadReplayTail(reinterpret_cast<const uint8_t *>(file.data()), file.size(), tail, nullptr));
  }
}

TEST_F(ReplayFiles, SlotLinesShowTheTailOrSayBlank) {
  const std::string path = Write("slot.bms", kSingle);
  Chart *chart = Load(path, 2);
  PlayStats stats{};
  stats[kStatRaw] = 500;
  stats[kStatMaxRaw] = 1000;
  stats[kStatScoreBase] = 200000;
  stats[StatCountSlot(kYell, 0)] = 12;
  stats[StatCountSlot(kYell2, 0)] = 5;
  options.keyStyle = 1;
  std::string file;
  ASSERT_TRUE(BuildSingleReplayFile(file, *chart, 1, options, playModifiers, {}, stats));
  ASSERT_TRUE(WriteFileAtomic(dir + "slot.RRS", file));
  // One missing byte spoils the tail, but the file still exists, so the line keeps its time and
  // shows only the result as blanks.
  ASSERT_TRUE(WriteFileAtomic(dir + "slot[3].RRS", file.substr(0, file.size() - 1)));  // tail cut
  ASSERT_TRUE(WriteFileAtomic(dir + "slot[4].RRS", "kvo_replay\x1A"));
  // The file's time: 2026-03-04 05:06 local.
  std::tm t{};
  // The year counts from 1900 and the month from 0, so 126 and 2 mean March 2026. With -1 mktime
  // works out daylight saving itself, which keeps the local hour at 5 in any time zone.
  t.tm_year = 126, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 5, t.tm_min = 6, t.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
  for (const char *name : {"slot.RRS", "slot[3].RRS", "slot[4].RRS"})
    std::filesystem::last_write_time(dir + name, std::chrono::file_clock::from_sys(when));
  // The score is 500 / 1000 * 200000 = 100000, padded to seven digits. The last number counts
  // kYell twice and kYell2 once: 12 * 2 + 5 = 29.
  EXPECT_EQ(ReplaySlotLine(path, 0), "0 03.04 05:06 7 0100000 00029");
  EXPECT_EQ(ReplaySlotLine(path, 3), "3 03.04 05:06 _ _______ _____");
  EXPECT_EQ(ReplaySlotLine(path, 4), "4 03.04 05:06 _ _______ _____");
  EXPECT_EQ(ReplaySlotLine(path, 1), "1          -BLANK-");
  // This name gives no replay path at all, and that reads the same as a slot whose file does not
  // exist.
  EXPECT_EQ(ReplaySlotLine(dir + "x.ogg", 0), "0          -BLANK-");
}

// A course replay is one buffer: a header, then a record per chart in playing order. Writing and
// reading both go through the same global buffer, so it is created before each use and destroyed
// after.
TEST_F(ReplayFiles, CourseReplaysKeepOneRecordPerChart) {
  const char *texts[] = {kSingle, kLong, kNoLanes};
  std::vector<std::string> paths;
  currentCourse = CourseEntry{};
  currentCourse.fileName = "TEST.RCR";
  for (int i = 0; i < 3; ++i) {
    paths.push_back(Write("c" + std::to_string(i) + ".bme", texts[i]));
    SongHeader h{};
    ScanHeader(paths.back(), h, nullptr);
    currentCourse.charts.push_back(h);
  }
  const std::string coursePath = dir + "TEST.RCR";
  // As course select does when a recorded or replayed course is chosen.
  currentCourse.replayAlbumId = CourseAlbumId(currentCourse.charts);
  options.note = 2;
  playModifiers.bytes[kDModeByte] = 2;
  CreateCourseReplayBuffer();
  AppendCourseReplayHeader();
  std::vector<Chart *> played;
  for (int i = 0; i < 3; ++i) {
    played.push_back(Load(paths[i], 40 + i));
    // AppendStageEvents takes the inputs from this global, so they are set before the call and
    // freed after it, or they would run into the next stage. The middle chart gets none, to show
    // that an empty stage still takes its place.
    recordedInputs = i == 1 ? std::vector<InputEvent>{} : SomeInputs(6 + i, i);
    AppendStageEvents(played.back(), runningPlay.judgeOffsetMs);
    FreeRecordedInput();
  }
  PlayStats stats{};
  stats[kStatSaveAllowed] = 0;  // a failed course: the second check form
  WriteCourseReplay(coursePath, 2, stats);
  // Destroyed before reading, so that what is loaded below can only come from the file.
  DestroyCourseReplayBuffer();
  const std::string replay = dir + "TEST[2].RRR";
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(replay, bytes));
  EXPECT_EQ(bytes.substr(0, 11), std::string("csr_replay\x1A"));
  ReplayTail tail;
  // Starts as false so that the true below can only come from the read.
  bool unranked = false;
  ASSERT_TRUE(ReadReplayTail(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), tail, &unranked));
  EXPECT_TRUE(unranked);

  options = OptionBlock{};
  playModifiers = PlayModifiers{};
  CreateCourseReplayBuffer();
  ASSERT_TRUE(LoadCourseReplay(coursePath, 2));
  const size_t first = CourseReplayTell();
  EXPECT_EQ(first, 12u);
  // Two rounds show that seeking back to the first record replays the course again without loading
  // the file anew.
  for (int pass = 0; pass < 2; ++pass) {
    CourseReplaySeek(first);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const size_t at = CourseReplayTell();
      // Peeking restores the stage's settings and leaves the position alone. It has to come before
      // the chart is loaded, since the settings shape the chart, and before ReadStageEvents, which
      // moves on to the next record.
      ASSERT_TRUE(PeekStageOptions());
      EXPECT_EQ(CourseReplayTell(), at);
      EXPECT_EQ(options.note, 2);
      EXPECT_EQ(playModifiers.bytes[kDModeByte], 2);
      Chart *again = Load(paths[i], 90 + i);
      ASSERT_TRUE(ReadStageEvents(again));
      EXPECT_GT(CourseReplayTell(), at);
      for (size_t e = 0; e < again->events.size(); ++e) EXPECT_EQ(again->events[e].kind, played[i]->events[e].kind);
      // The stages had 6, 0 and 8 inputs, giving 12, 0 and 16 entries.
      EXPECT_EQ(playbackList.size(), i == 1 ? 0u : 2u * (6 + i));
      DestroyReplay();
    }
  }
  DestroyCourseReplayBuffer();

  // Another course (one chart fewer, or another chart) does not take it.
  const uint64_t recordedId = currentCourse.replayAlbumId;
  const std::vector<SongHeader> recordedCharts = currentCourse.charts;
  currentCourse.charts.pop_back();
  currentCourse.replayAlbumId = CourseAlbumId(currentCourse.charts);
  CreateCourseReplayBuffer();
  EXPECT_FALSE(LoadCourseReplay(coursePath, 2));
  // Back to three charts, but the last is now the first one again, so the count fits and only the
  // contents differ.
  currentCourse.charts.push_back(currentCourse.charts[0]);
  currentCourse.replayAlbumId = CourseAlbumId(currentCourse.charts);
  EXPECT_NE(currentCourse.replayAlbumId, recordedId);
  EXPECT_FALSE(LoadCourseReplay(coursePath, 2));
  // The same charts chosen with another id (a course chosen before a chart
  // file changed) do not take it either.
  currentCourse.charts = recordedCharts;
  currentCourse.replayAlbumId = recordedId ^ 1;
  EXPECT_FALSE(LoadCourseReplay(coursePath, 2));
  currentCourse.replayAlbumId = recordedId;
  // The right id loads after several refusals in the same buffer, so a refused course does not
  // spoil the next attempt.
  EXPECT_TRUE(LoadCourseReplay(coursePath, 2));
  DestroyCourseReplayBuffer();
  EXPECT_FALSE(LoadCourseReplay(coursePath, 1));  // no such slot
}

// The game's calls: record mode writes the slot's file, replacing the old
// one whole; play-back finds it, applies its settings and fills the list.
TEST_F(ReplayFiles, WrittenByTheGameAndReadBackByIt) {
  const std::string path = Write("game.bme", kSingle);
  Chart *chart = Load(path, 11);
  options.note = 2;
  options.currentSpeed1P = 3.0f;
  recordedInputs = SomeInputs(12, 7);
  PlayStats stats{};
  EXPECT_FALSE(OpenChartReplay(path, 5));
  WriteSingleReplay(5, chart, stats, runningPlay.judgeOffsetMs);
  ASSERT_TRUE(OpenChartReplay(path, 5));
  std::string first;
  ASSERT_TRUE(ReadWholeFile(dir + "game[5].RRE", first));
  recordedInputs = SomeInputs(3, 8);
  WriteSingleReplay(5, chart, stats, runningPlay.judgeOffsetMs);
  std::string second;
  ASSERT_TRUE(ReadWholeFile(dir + "game[5].RRE", second));
  EXPECT_NE(first, second);
  // The file is replaced through a temporary one, and after two writes no such file may be left in
  // the folder.
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  FreeRecordedInput();

  options = OptionBlock{};
  options.speed1 = 1.0f;
  // Loaded under default settings and another seed, so the chart does not yet have the recorded
  // arrangement; the full pass in ReadSingleReplay has to bring it.
  Chart *again = Load(path, 12);
  ASSERT_TRUE(ReadSingleReplayHeader(5, again, options, playModifiers));
  EXPECT_EQ(options.note, 2);
  EXPECT_EQ(options.speed1, 3.0f);
  EXPECT_EQ(options.replayVersionMark, 1);
  ASSERT_TRUE(ReadSingleReplay(5, again));
  // Three inputs make six entries, which shows that the second recording was read and not the
  // first with its twelve inputs.
  EXPECT_EQ(playbackList.size(), 6u);
  EXPECT_EQ(playbackPosition, 0u);
  EXPECT_EQ(options.currentSpeed1P, 3.0f);
  DestroyReplay();
  EXPECT_TRUE(playbackList.empty());
  EXPECT_FALSE(ReadSingleReplayHeader(6, again, options, playModifiers));
  EXPECT_FALSE(ReadSingleReplay(6, again));
}

}  // namespace
