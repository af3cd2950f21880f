// Every screen's faces keep to their parts: its tick runs the screen with no
// draw in between (the draw holds nothing the tick needs), and its draw,
// run twice with no tick, changes no state and paints the same pixels over
// whatever the frame held before.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/state_machine.h"
#include "config/config.h"
#include "config/config_local.h"
#include "course/course.h"
#include "course/endless_select.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "library/jukebox_select.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/headless/input_headless.h"
#include "records/records.h"
#include "replay/replay.h"
#include "settings/option_block.h"
#include "title/title.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }

std::vector<uint32_t> FramePixels() {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < backBuffer->Height(); ++y)
    for (int32_t x = 0; x < backBuffer->Width(); ++x) pixels.push_back(backBuffer->Pixel(x, y));
  return pixels;
}

// What every screen may change besides its own value.
std::string SharedState() {
  static_assert(std::is_trivially_copyable_v<OptionBlock> && std::is_trivially_copyable_v<PlayModifiers>);
  std::string bytes(reinterpret_cast<const char *>(&options), sizeof options);
  bytes.append(reinterpret_cast<const char *>(&playModifiers), sizeof playModifiers);
  bytes += std::to_string(appState) + "/" + std::to_string(stateEntered) + "/" + std::to_string(replaySlot);
  return bytes;
}

std::string TitleFields() {
  std::ostringstream o;
  o << title.ready << title.motion << ' ' << title.offset << ' ' << title.wheelTime << ' ' << +title.variationCounter;
  for (int8_t item : title.wheel) o << ' ' << +item;
  return o.str();
}

std::string SongSelectFields() {
  const SongSelectState &s = songSelect;
  std::ostringstream o;
  o << s.cursor << ' ' << s.lastFrameTime << ' ' << s.introCounter << ' ' << s.spread << ' ' << s.previewDelay << ' '
    << s.previewChart << ' ' << s.previewState << ' ' << s.beatPhase << ' ' << s.lastMoveTime << ' ' << s.repeatDelay
    << ' ' << s.jukeboxState << ' ' << s.attachShown << s.rescanPending << ' ' << s.shownNotes << ' ' << s.shownLength
    << ' ' << s.shownPlays << ' ' << songCount << listValid;
  for (const std::string &line : s.ranking) o << '|' << line;
  for (const SongFolder &f : songList) o << ' ' << f.chartCursor;
  return o.str();
}

std::string CourseSelectFields() {
  const CourseSelectState &s = courseSelect;
  std::ostringstream o;
  o << s.substate << ' ' << s.listLoaded << ' ' << s.list.size() << ' ' << s.cursor << ' ' << s.album.charts.size()
    << ' ' << s.albumName << '|' << s.message << '|' << s.choosingSlot << ' ' << s.rankingRead << ' ' << s.introCounter
    << ' ' << s.introTime << ' ' << s.pageTime << ' ' << s.page << ' ' << s.endlessRequested;
  for (const std::string &line : s.ranking) o << '|' << line;
  return o.str();
}

std::string EndlessSelectFields() {
  const EndlessSelectState &e = endlessSelect;
  std::ostringstream o;
  o << e.screenState << ' ' << e.name << ' ' << e.building << ' ' << e.folder << ' ' << e.chart << ' ' << e.scanned
    << ' ' << e.total << ' ' << e.found << ' ' << endlessList.size() << ' ' << jukeboxSelect.cursor;
  return o.str();
}

std::string ConfigFields() {
  std::ostringstream o;
  o << configState.phase << ' ' << configState.page << ' ' << configState.adjusting << ' ' << configState.heldSince
    << ' ' << configState.lastStep;
  for (int c : configState.cursor) o << ' ' << c;
  return o.str();
}

std::string CalibrationFields() {
  const CalibrationState &c = calibration;
  std::ostringstream o;
  o << c.phase << ' ' << c.firstClick << ' ' << c.clicksStarted << ' ' << c.now << ' ' << c.taps << ' ' << c.meanMs
    << ' ' << c.displayOffset << ' ' << c.flashLit;
  return o.str();
}

struct Screen {
  const char *name;
  std::function<void()> start;         // puts the screen on
  std::function<void()> tick;          // one tick, its result left unread
  std::function<bool()> ticksWorked;   // the ticks did what the screen does
  std::function<void()> draw;
  std::function<std::string()> fields;  // the screen's own value, as far as it is visible
};

class ScreenFacesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AddSong("songs", "one");
    AddSong("songs", "two");
    ASSERT_TRUE(StartUp(Program(), {}));
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(startTime + 1500);
    RunFrame();  // the boot scans the library
    ASSERT_EQ(appState, kStateTitle);
    running = true;
    appActive = true;  // input is read only while active
    ASSERT_NE(backBuffer, nullptr);
  }
  void TearDown() override {
    HeadlessReleaseAllKeys();
    ResetTitle();
    ResetSongSelect();
    ResetCourseSelect();
    AppTest::TearDown();
  }
};

TEST_F(ScreenFacesTest, TicksRunWithoutDrawsAndDrawsChangeNothing) {
  PlayStats stats{};
  stats[kStatNotes] = 100;
  stats[kStatMaxRaw] = 200000;
  stats[kStatRaw] = 150000;
  stats[kStatSaveAllowed] = 1;
  stats[kStatGrade] = -1;  // the tick grades the play
  const std::vector<Screen> screens = {
      {"title", [] { ResetTitle(), TitleStart(); }, [] { (void)TitleTick(); },
       [] { return title.wheel[3] != kItemSongSelect; },  // the held down key turned the wheel
       [] { TitleDraw(); }, TitleFields},
      {"song select", [] { appState = kStateSongSelect, ResetSongSelect(); },
       [] {
         std::string chart;
         (void)SongSelectTick("", chart);
       },
       [] { return listValid && songCount == 3 && songSelect.cursor != 0; },  // built, and the cursor moved
       [] { SongSelectDraw(""); }, SongSelectFields},
      {"course select", [] { appState = kStateCourseSelect, ResetCourseSelect(); }, [] { (void)CourseSelectTick(); },
       [] { return courseSelect.listLoaded && courseSelect.cursor != 0; }, [] { CourseSelectDraw(); },
       CourseSelectFields},
      {"endless select", [] { EndlessSelectStart(currentGroup); }, [] { (void)EndlessSelectTick(); },
       [] { return endlessSelect.screenState == kJukeboxRunning; }, [] { EndlessSelectDraw(); },
       EndlessSelectFields},
      {"results", [&] { ResultsStart(stats); }, [&] { (void)ResultsTick(stats); },
       [&] { return stats[kStatGrade] == GradeOf(100, 0, 0, false); },
       [&] { ResultsDraw(stats); }, [&] { return std::string(reinterpret_cast<const char *>(stats.data()), sizeof stats); }},
      {"configuration", [] { appState = kStateConfig, ResetConfigScreen(); }, [] { (void)ConfigTick(); },
       [] { return configState.phase != kConfigEnter; }, [] { ConfigDraw(); }, ConfigFields},
      {"calibration", [] { OpenCalibration(CalibrationMode::Judge); }, [] { (void)CalibrationTick(); },
       [] { return calibration.phase == kCalibrationTapping; },
       [] { CalibrationDraw(); }, CalibrationFields},
  };
  for (const Screen &screen : screens) {
    SCOPED_TRACE(screen.name);
    screen.start();
    // Ticks alone, the cursor-down key held long enough for one step.
    HeadlessKeyDown(Key(CursorDown));
    for (int i = 0; i < 10; ++i) {
      HeadlessAdvanceClock(16);
      screen.tick();
    }
    HeadlessKeyUp(Key(CursorDown));
    for (int i = 0; i < 5; ++i) {
      HeadlessAdvanceClock(16);
      screen.tick();
    }
    EXPECT_TRUE(screen.ticksWorked()) << screen.fields();
    HeadlessAdvanceClock(16);
    const std::string fieldsBefore = screen.fields(), sharedBefore = SharedState();
    FillRectClipped(backBuffer, 0, 0, backBuffer->Width() - 1, backBuffer->Height() - 1, 0x3050A0);
    screen.draw();
    const std::vector<uint32_t> first = FramePixels();
    FillRectClipped(backBuffer, 0, 0, backBuffer->Width() - 1, backBuffer->Height() - 1, 0xA05030);
    screen.draw();
    EXPECT_EQ(screen.fields(), fieldsBefore) << "a draw changed the screen's state";
    EXPECT_EQ(SharedState(), sharedBefore) << "a draw changed the options or the shell";
    EXPECT_TRUE(FramePixels() == first) << "two draws of one state painted different pixels";
  }
}

}  // namespace
