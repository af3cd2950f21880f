// A recorded course keeps one record per chart, also when the player quits in
// the middle: the charts played with their inputs (up to the quit) and the
// charts never reached without any; played back through the course states
// it judges every stage as the original did.
#include "../play/play_harness.h"

#include "app/app_state.h"
#include "course/course.h"
#include "platform/files.h"
#include "platform/random.h"
#include "replay/replay.h"

namespace playtest {
namespace {

std::string Stage(const char *title, const char *notes) {
  return std::string("#PLAYER 1\n#GENRE g\n#TITLE ") + title +
         "\n#ARTIST a\n#BPM 234.375\n#RANK 2\n#TOTAL 300\n#WAV01 a.wav\n" + notes;
}

std::vector<std::pair<uint32_t, int>> judgedAt;
void OnJudgement(int side, int lane, int judgement, const PlayStats &) {
  judgedAt.push_back({runningPlay.playPosition, lane * 100 + judgement});
}

class ReplayCourse : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    Wav("a.wav", 20, 1000);
    inputRecorder = RecordReplayInput;
    playbackFeeder = FeedPlayback;
    playbackLaneFeeder = FeedReplayLanes;
    playObserver.judgement = OnJudgement;
    FreeRecordedInput();
    DestroyReplay();
    options.scoreFolder = 0;
    options.gameStyle = 1;
    const char *notes[3] = {"#00011:01010101\n", "#00012:0101010101010101\n#00111:01\n",
                            "#00014:01000100\n"};
    currentCourse = CourseEntry{};
    currentCourse.fileName = "C.RCR";
    courseFolder = dir;
    for (int i = 0; i < 3; ++i) {
      const std::string path = dir + "s" + std::to_string(i) + ".bme";
      std::ofstream(path, std::ios::binary) << Stage(("stage " + std::to_string(i)).c_str(), notes[i]);
      SongHeader h{};
      ScanHeader(path, h, nullptr);
      currentCourse.charts.push_back(h);
    }
  }
  void TearDown() override {
    playObserver.judgement = nullptr;
    FreeCourseCharts();
    FreeRecordedInput();
    DestroyReplay();
    PlayHarness::TearDown();
  }
  void Step() {
    HeadlessAdvanceClock(1);
    SyncWallClock();
    RunStateAction(appState);
  }
  // Frames of the course until the stage's position reaches `tick` or the
  // stage ends.
  void RunStageTo(uint32_t tick) {
    while (appState == kStateCoursePlay && runningPlay.playPosition < tick) Step();
  }
  // Plays the course: in stage 1 taps at `taps1`, in stage 2 taps then the
  // cancel key at 1600; the course ends in its fail state.
  void PlayCourse(const std::vector<uint32_t> &taps1, const std::vector<uint32_t> &taps2, bool live) {
    judgedAt.clear();
    appState = kStateCourseStart;
    RunStateAction(appState);
    ASSERT_EQ(appState, kStateCoursePlay);
    for (uint32_t t : taps1) {
      RunStageTo(t);
      if (live) HeadlessKeyDown(kLaneKeyBase + 1);
      Step();
      if (live) HeadlessKeyUp(kLaneKeyBase + 1);
    }
    while (appState == kStateCoursePlay) Step();
    ASSERT_EQ(appState, kStateCourseNext);
    RunStateAction(appState);
    ASSERT_EQ(appState, kStateCoursePlay);
    for (uint32_t t : taps2) {
      RunStageTo(t);
      if (live) HeadlessKeyDown(kLaneKeyBase + 2);
      Step();
      if (live) HeadlessKeyUp(kLaneKeyBase + 2);
    }
    RunStageTo(1600);
    if (live) HeadlessKeyDown(kCancelKey);
    while (appState == kStateCoursePlay) Step();
    if (live) HeadlessKeyUp(kCancelKey);
    ASSERT_EQ(appState, kStateCourseFail);
    RunStateAction(appState);  // the course's end: the replay is written here
  }
};

TEST_F(ReplayCourse, QuitInTheSecondChartKeepsEveryChartsRecord) {
  playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  replaySlot = 1;
  PlayCourse({1024, 1280, 1542, 1800}, {1024, 1152, 1290}, true);
  const std::vector<std::pair<uint32_t, int>> original = judgedAt;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir + "C[1].RRR", bytes));
  ReplayBuffer buffer;
  ASSERT_TRUE(LoadCourseReplayFile(bytes, buffer));
  uint8_t head[12];
  ASSERT_TRUE(buffer.Read(head, 12));
  EXPECT_EQ(head[8], 3);
  std::vector<ChartRecord> records(3);
  for (ChartRecord &r : records) ASSERT_TRUE(ParseChartRecord(buffer, r));
  EXPECT_EQ(buffer.Tell(), buffer.size);
  auto lanes = [](const ChartRecord &r, int code) {
    int n = 0;
    for (const InputEvent &e : r.inputs) n += e.code == code;
    return n;
  };
  EXPECT_EQ(lanes(records[0], 1), 4);
  EXPECT_EQ(lanes(records[1], 2), 3);
  EXPECT_EQ(lanes(records[1], kActionCodeBase + CursorCancel), 1);
  EXPECT_TRUE(records[2].inputs.empty());
  EXPECT_STREQ(records[2].header.title.data(), "stage 2");
  ReplayTail tail;
  bool unranked = false;
  ASSERT_TRUE(ReadReplayTail(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), tail, &unranked));
  EXPECT_TRUE(unranked);  // a course left in the middle does not count

  // Played back (no keys touched), the course goes the same way.
  FreeCourseCharts();
  options = savedOptions;
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  PlayCourse({1024, 1280, 1542, 1800}, {1024, 1152, 1290}, false);
  EXPECT_EQ(judgedAt, original);
  ASSERT_GT(original.size(), 5u);
  replaySlot = 0;
}

TEST_F(ReplayCourse, AReplayOfAnotherCourseIsRefused) {
  playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  PlayCourse({1024, 1280, 1536, 1792}, {}, true);
  FreeCourseCharts();
  ASSERT_TRUE(FileExists(dir + "C.RRR"));
  // The course loses its last chart: the counts differ and the course select returns.
  currentCourse.charts.pop_back();
  options = savedOptions;
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  HeadlessKeyDown(0x39);  // ends the message's wait for a key
  appState = kStateCourseStart;
  RunStateAction(appState);
  HeadlessKeyUp(0x39);
  EXPECT_EQ(appState, kStateCourseSelect);
  EXPECT_FALSE(CourseReplayBufferExists());
}

}  // namespace
}  // namespace playtest
