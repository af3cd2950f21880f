// Recording keeps a play's lane presses and instant actions at their chart
// positions, and playing the replay back gives the same judgement, combo,
// gauge and score at every judgement as the play that was recorded; the
// feeder takes entries by position and key code and waits a frame after an
// action.
#include "../play/play_harness.h"

#include <tuple>

#include "app/state_machine.h"
#include "platform/files.h"
#include "platform/random.h"
#include "replay/replay.h"
#include "settings/settings.h"

namespace playtest {
namespace {

// At 234.375 BPM one tick is one millisecond; measure 0 starts at tick 1024.
const std::string kHead =
    "#PLAYER 1\n#GENRE g\n#TITLE replayed\n#ARTIST a\n#BPM 234.375\n#RANK 2\n#TOTAL 200\n#LNTYPE 1\n"
    "#WAV01 a.wav\n#WAV02 b.wav\n";
const std::string kNotes = kHead +
    "#00011:0101010101010101\n#00013:0001000100010001\n#00016:01000000\n#00015:0000000001000000\n"
    "#00052:0000000100000100\n#00111:01010101\n#00114:0001\n";
const std::string kDoubleNotes =
    "#PLAYER 3\n#GENRE g\n#TITLE dp\n#ARTIST a\n#BPM 234.375\n#RANK 2\n#WAV01 a.wav\n"
    "#00011:01010101\n#00021:00010001\n#00026:0100\n#00023:0001000000000100\n#00125:0101\n";

// One judgement as the trace tool prints it.
using Judged = std::tuple<uint32_t, int, int, int, int32_t, int32_t, int32_t>;
std::vector<Judged> judged;
void OnJudgement(int side, int lane, int judgement, const PlayStats &stats) {
  judged.emplace_back(runningPlay.playPosition, lane, judgement, side, stats[kStatCombo + side],
                      stats[kStatGauge + side], stats[kStatRaw + side]);
}

// A scripted press: lane (or -1 for the NOTESPEED UP key) down at `tick`
// for `hold` ticks.
struct Press {
  int lane;
  uint32_t tick, hold;
};

constexpr int kSpeedUpKey = 0x48;

class ReplayPlay : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav", 20, 1000);
    Wav("b.wav", 20, 1500);
    actionBindings[P1NoteSpeedUp].codes[0] = kSpeedUpKey;
    inputRecorder = RecordReplayInput;
    playbackFeeder = FeedPlayback;
    playbackLaneFeeder = FeedReplayLanes;
    playObserver.judgement = OnJudgement;
    judged.clear();
    FreeRecordedInput();
    DestroyReplay();
    options.scoreFolder = 0;
  }
  void TearDown() override {
    playObserver.judgement = nullptr;
    FreeRecordedInput();
    DestroyReplay();
    PlayHarness::TearDown();
  }

  // Records a single play with the presses and writes its replay in slot 0.
  void Record(const std::string &text, std::vector<Press> presses, uint32_t endTick = 0) {
    FreeRecordedInput();  // as every play's end does
    ASSERT_NE(Load(text), nullptr);
    playModifiers.bytes[kReplayModeByte] = kReplayRecord;
    SetupSinglePlay(chart);
    Start(kStatePlay);
    std::vector<std::pair<uint32_t, int>> edges;  // tick, +key down / -key-1 up
    for (const Press &p : presses) {
      const int key = p.lane < 0 ? kSpeedUpKey : kLaneKeyBase + p.lane;
      edges.push_back({p.tick, key});
      if (p.hold != UINT32_MAX) edges.push_back({p.tick + p.hold, -key - 1});
    }
    std::stable_sort(edges.begin(), edges.end(), [](auto &a, auto &b) { return a.first < b.first; });
    for (auto [tick, key] : edges) {
      RunTo(tick);
      if (key >= 0) HeadlessKeyDown(key);
      else HeadlessKeyUp(-key - 1);
      Frame();
    }
    if (endTick) RunTo(endTick);
    else RunToEnd();
    recordedStats = playStats;
    endPosition = runningPlay.playPosition;
    WriteSingleReplay(0, chart, playStats, runningPlay.judgeOffsetMs);
    for (int key = 0; key < 256; ++key) HeadlessKeyUp(key);
  }

  // Plays the replay in slot 0 back as the state machine does: the header
  // pass, the chart read again, the set-up, the first call, the full pass.
  bool PlayBack(uint32_t endTick = 0) {
    playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
    if (!ReadSingleReplayHeader(0, chart, options, playModifiers)) return false;
    SeedGameRandom(4242);  // another draw: the replay's lanes must win
    Load(lastText);
    if (!chart) return false;
    SetupSinglePlay(chart);
    appState = kStatePlay;
    ClearPlayWorkingBlock(runningPlay);
    ClearPlayPhaseFlag(runningPlay);
    SyncWallClock();
    PlayFrame(runningPlay, PlayKind::kSingle, 0, chart);
    if (!ReadSingleReplay(0, chart)) return false;
    HeadlessPullSound(kFramesPerMs * 2000);
    SyncWallClock();
    PlayFrame(runningPlay, PlayKind::kSingle, 0, chart);
    if (endTick) RunTo(endTick);
    else RunToEnd();
    return true;
  }
  Chart *Load(const std::string &text) {
    lastText = text;
    return PlayHarness::Load(text);
  }

  std::string lastText;
  PlayStats recordedStats{};
  uint32_t endPosition = 0;
};

TEST_F(ReplayPlay, APlayReplaysJudgementForJudgement) {
  struct Case {
    const char *what;
    const std::string *text;
    int8_t playMode, note;
    uint8_t speedMode, sVariation;
  } cases[] = {
      {"single", &kNotes, 1, 0, 0, 0},
      {"single, random lanes and speeds", &kNotes, 1, 2, 2, 1},
      {"double, mirror", &kDoubleNotes, 3, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    judged.clear();
    options.playMode = c.playMode;
    options.note = c.note;
    playModifiers.bytes[kDModeByte] = c.speedMode;
    playModifiers.bytes[kScratchVariationByte] = c.sVariation;
    SeedGameRandom(17);
    // Hits near and off the notes on several lanes, a long-note hold, a
    // press between notes and a note-speed change.
    std::vector<Press> presses;
    for (uint32_t t = 1024; t < 3000; t += 128) presses.push_back({static_cast<int>(t / 128 % 8), t + (t % 3) * 9, 20});
    presses.push_back({2, 1408, 520});
    presses.push_back({-1, 1600, 5});
    presses.push_back({5, 2222, 3});
    Record(*c.text, presses);
    const std::vector<Judged> original = judged;
    ASSERT_GT(original.size(), 10u);
    const OptionBlock recordedOptions = options;
    // Another player with other settings watches it.
    options.note = 0;
    options.speed1 = options.speed2 = 1.0f;
    playModifiers.bytes[kDModeByte] = 0;
    judged.clear();
    ASSERT_TRUE(PlayBack());
    EXPECT_EQ(judged, original);
    for (int slot : {kStatRaw, kStatCombo, kStatMaxCombo, kStatGauge}) {
      EXPECT_EQ(playStats[slot], recordedStats[slot]) << slot;
    }
    for (int slot = kStatCount; slot < kStatCount + 12; ++slot) EXPECT_EQ(playStats[slot], recordedStats[slot]) << slot;
    EXPECT_EQ(options.note, recordedOptions.note);
    EXPECT_EQ(playbackPosition, playbackList.size());
    DestroyReplay();
  }
}

// A replay keeps the positions judgement saw and the judge offset it was
// played with: the watcher's own offset changes nothing.
TEST_F(ReplayPlay, AReplayJudgesWithItsRecordedJudgeOffset) {
  const std::string text = kHead + "#00011:0101010101010101\n#00111:01000100\n";
  std::vector<Press> presses;
  for (uint32_t t : {1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920, 2048, 2560})
    presses.push_back({1, t + 30, 20});  // every note 30 ms late
  judgeOffsetMs = 30;
  Record(text, presses);
  const std::vector<Judged> original = judged;
  ASSERT_EQ(original.size(), 10u);
  EXPECT_EQ(recordedStats[StatCountSlot(kYell, 0)], 10);
  for (int32_t watcher : {0, -45, 99}) {
    SCOPED_TRACE("watched with " + std::to_string(watcher));
    judgeOffsetMs = watcher;
    judged.clear();
    ASSERT_TRUE(PlayBack());
    EXPECT_EQ(judged, original);
    EXPECT_EQ(playStats[StatCountSlot(kYell, 0)], 10);
    DestroyReplay();
  }
  // A replay written without an offset (an older one) judges with none.
  judgeOffsetMs = 0;
  Record(text, presses);
  EXPECT_EQ(recordedStats[StatCountSlot(kYell2, 0)], 10);
  judgeOffsetMs = 30;
  judged.clear();
  ASSERT_TRUE(PlayBack());
  EXPECT_EQ(playStats[StatCountSlot(kYell2, 0)], 10);
  judgeOffsetMs = 0;
}

TEST_F(ReplayPlay, NoKeyPressedRecordsNothingAndReplaysNothingHit) {
  Record(kNotes, {});
  EXPECT_TRUE(recordedInputs.empty());
  ChartRecord record;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir + "chart.RRE", bytes));
  ReplayBuffer buffer;
  ASSERT_TRUE(LoadSingleReplayFile(bytes, buffer));
  ASSERT_TRUE(ParseChartRecord(buffer, record));
  EXPECT_TRUE(record.inputs.empty());
  FreeRecordedInput();
  ASSERT_TRUE(PlayBack());
  EXPECT_TRUE(playbackList.empty());
  for (int j = kYell; j <= kFaiL; ++j) EXPECT_EQ(Count(j), 0) << j;
  EXPECT_EQ(Count(kMiss), recordedStats[StatCountSlot(kMiss, 0)]);
  EXPECT_GT(Count(kMiss), 0);
}

TEST_F(ReplayPlay, AKeyHeldThroughTheEndIsReleasedAtTheEnd) {
  Record(kNotes, {{3, 1500, UINT32_MAX}});
  ASSERT_EQ(recordedInputs.size(), 1u);
  EXPECT_EQ(recordedInputs[0].code, 3);
  EXPECT_EQ(recordedInputs[0].press, 1500u);
  EXPECT_EQ(recordedInputs[0].release, endPosition);
  EXPECT_FALSE(Playing());
}

TEST_F(ReplayPlay, InstantActionsAreRecordedAtTheirPosition) {
  Record(kNotes, {{-1, 1700, 4}, {1, 1800, 10}});
  ASSERT_EQ(recordedInputs.size(), 2u);
  EXPECT_EQ(recordedInputs[0].code, kActionCodeBase + P1NoteSpeedUp);
  EXPECT_EQ(recordedInputs[0].press, recordedInputs[0].release);
  EXPECT_EQ(recordedInputs[0].press, 1700u);
  EXPECT_EQ(recordedInputs[1].code, 1);
  EXPECT_EQ(recordedInputs[1].press, 1800u);
  EXPECT_EQ(recordedInputs[1].release, 1810u);
}

// Entries at one position: lanes (smaller codes) first, then an action, and
// the next action only in the next frame.
TEST_F(ReplayPlay, AnActionEndsTheFeedForTheFrame) {
  ASSERT_NE(Load(kNotes), nullptr);
  SetupSinglePlay(chart);
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  Start(kStatePlay);
  playbackList = {{1024, 1, 1, 0}, {1024, 3, 1, 0}, {1024, 152, 1, 0}, {1024, 152, 0, 0},
                  {1024, 153, 1, 0}, {1024, 153, 0, 0}, {5000, 1, 0, 0}};
  playbackPosition = 0;
  runningPlay.playPosition = 1030;
  FeedReplayList(runningPlay, 0, *chart);
  EXPECT_EQ(playbackPosition, 3u);
  EXPECT_EQ(runningPlay.pressStart[1], 0u);  // lanes wait for the live keys' place in the frame
  FeedReplayLanes(runningPlay, 0, *chart);
  EXPECT_EQ(runningPlay.pressStart[1], 1024u);
  EXPECT_EQ(runningPlay.pressStart[3], 1024u);
  EXPECT_TRUE(ActionDown(P1NoteSpeedUp, true));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(playbackList[i].consumed, 1u);
  EXPECT_EQ(playbackList[3].consumed, 0u);
  FeedReplayList(runningPlay, 0, *chart);
  EXPECT_EQ(playbackPosition, 5u);  // the release of 152, then 153's press
  FeedReplayList(runningPlay, 0, *chart);
  EXPECT_EQ(playbackPosition, 6u);  // 153's release; the entry at 5000 waits
}

TEST_F(ReplayPlay, AnEditedChartIsNotPlayedBackAndTheSlotsStayApart) {
  Record(kNotes, {{1, 1024, 10}});
  ASSERT_TRUE(FileExists(dir + "chart.RRE"));
  EXPECT_FALSE(OpenChartReplay(dir + "chart.bme", 3));
  // The chart gains a note after the recording.
  std::ofstream(dir + "chart.bme", std::ios::binary) << kNotes << "#00212:01\n";
  lastText = kNotes + "#00212:01\n";
  EXPECT_FALSE(PlayBack());
  EXPECT_TRUE(playbackList.empty());
}

// Through the song-select state: a replay that does not pass returns to song
// select with the player's own settings, not the replay's.
TEST_F(ReplayPlay, AFailedPlayBackLeavesThePlayersOwnSettings) {
  options.note = 3;
  options.view = 2;
  options.speed1 = 4.0f;
  Record(kNotes, {{1, 1024, 10}});
  ASSERT_TRUE(FileExists(dir + "chart.RRE"));
  std::ofstream(dir + "chart.bme", std::ios::binary) << kNotes << "#00212:01\n";
  options.note = 0;
  options.view = 0;
  options.speed1 = 1.5f;
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  playModifiers.bytes[kKillByte] = 0;
  const OptionBlock own = options;
  FreeChart(chart);
  chart = nullptr;
  chartPath = dir + "chart.bme";
  directPlay = true;
  appState = kStateSongSelect;
  RunStateAction(appState);
  directPlay = false;
  EXPECT_EQ(appState, kStateSongSelect);
  EXPECT_EQ(currentChart, nullptr);
  EXPECT_EQ(options.note, own.note);
  EXPECT_EQ(options.view, own.view);
  EXPECT_EQ(options.speed1, own.speed1);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], kReplayPlayBack);
  EXPECT_TRUE(playbackList.empty());
}

// Through the play's states: a replay played to its end gives the player's
// settings back on the way to the results.
TEST_F(ReplayPlay, AReplayedPlayGivesThePlayersSettingsBack) {
  options.view = 3;
  options.speed1 = 3.0f;
  Record(kNotes, {{1, 1024, 10}, {1, 1280, 10}});
  const std::vector<Judged> original = judged;
  FreeChart(chart);
  chart = nullptr;
  options.view = 0;
  options.speed1 = 1.0f;
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  const OptionBlock own = options;
  judged.clear();
  chartPath = dir + "chart.bme";
  directPlay = true;
  appState = kStateSongSelect;
  RunStateAction(appState);
  ASSERT_EQ(appState, kStatePlay);
  EXPECT_EQ(options.view, 3);  // the replay's
  EXPECT_EQ(options.speed1, 3.0f);
  while (appState == kStatePlay) {
    HeadlessAdvanceClock(1);
    SyncWallClock();
    RunStateAction(appState);
  }
  ASSERT_EQ(appState, kStatePlayEnd);
  RunStateAction(appState);
  directPlay = false;
  EXPECT_EQ(options.view, own.view);
  EXPECT_EQ(options.speed1, own.speed1);
  EXPECT_EQ(judged, original);
  EXPECT_EQ(std::count_if(original.begin(), original.end(), [](const Judged &j) { return std::get<2>(j) == kYell; }), 2);
  FreeCurrentChart();
}

}  // namespace
}  // namespace playtest
