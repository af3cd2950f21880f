// The song-select screen on the headless backend with the manual clock and
// scripted keys, over real jukebox folders: the cursor wraps onto the special
// folder and back, the chart cursor does not wrap and is silent at its ends,
// the jukebox keys skip "ALL JUKEBOX ", the replay slot chooser opens and
// closes, "*SCN" in record mode only leaves record mode, letter jumps, the
// key style follows a seven-key chart during the intro, the rows of a folder
// spread 18 pixels apart, the preview and ranking are read, a chart that
// fails to load leaves the list and its cache, and the choice is handed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "library/jukebox_select.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "input/input.h"
#include "library/library.h"
#include "library/song_select.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "records/records.h"
#include "replay/replay.h"
#include "screen_fixtures.h"
#include "select_fixtures.h"
#include "settings/option_block.h"
#include "tap_frames.h"

namespace {

int Key(int action) { return actionBindings[action].codes[0]; }

std::string Chart(const std::string &title, int level, bool seven = false, int player = 1) {
  return "#PLAYER " + std::to_string(player) + "\n#GENRE Test Genre\n#TITLE " + title +
         "\n#ARTIST Someone\n#BPM 150\n#PLAYLEVEL " + std::to_string(level) + "\n#RANK 2\n#WAV01 a.wav\n#00111:01010101\n" +
         (seven ? "#00118:01\n" : "") + "#00211:01\n";
}

class SongSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options = OptionBlock{};
    OpenScreen(false);
    dir = ScreenScratch("select");
    HeadlessResetInput();
    ResetInputState();
    DefaultBindings();
    ASSERT_TRUE(OpenInput());
    AcquireInput(true);
    appActive = true;
    ASSERT_EQ(OpenSoundDevice(44100, 16, 2), 1);
    LoadSystemSounds();
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(200000);
    playModifiers.bytes.fill(0);
    options.musicSort = 1;  // folders by title
    options.groupSort = 5;  // charts by level
    options.gameStyle = 1;
    options.keyStyle = 1;
    replaySlot = 0;
    running = true;
    appState = 2;
    const std::string j1 = dir + "j1/", j2 = dir + "j2/";
    for (int i = 1; i <= 5; ++i) WriteText(j1 + "alpha/" + std::to_string(i) + ".bme", Chart("Alpha " + std::to_string(i), i));
    WriteText(j1 + "bravo/b.bme", Chart("Bravo", 7, true));
    WriteText(j1 + "charlie/c.bme", Chart("Charlie", 3));
    WriteText(j1 + "nihon/n.bme", Chart("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x9B\xB2", 9));
    WriteText(j2 + "delta/d.bme", Chart("Delta", 2));
    groupList = {j1, j2, std::string(kAllJukebox)};
    groupCount = 3;
    currentGroup = j1;
    currentGroupIndex = 0;
    FreeSongList();
    ResetSongSelect();
    backgroundId = 2;
  }
  void TearDown() override {
    ResetSongSelect();
    FreeSongList();
    HeadlessReleaseAllKeys();
    CloseInput();
    CloseSoundDevice();
    CloseScreen();
    running = false;
    appState = 0;
  }
  // One frame as the shell runs it: the chosen chart's path, kWentBack, or
  // empty while choosing.
  static constexpr const char *kWentBack = "(went back)";
  std::string Frame(uint32_t ms = 16) {
    HeadlessAdvanceClock(ms);
    std::string chart;
    const SongSelectResult r = SongSelectTick("", chart);
    if (running) SongSelectDraw("");
    if (r == SongSelectResult::kBack) return kWentBack;
    EXPECT_EQ(r == SongSelectResult::kChart, !chart.empty());
    return chart;
  }
  // Held for one frame, released for one; the first non-empty result.
  std::string Tap(int action) {
    HeadlessKeyDown(Key(action));
    std::string r = Frame();
    HeadlessKeyUp(Key(action));
    std::string r2 = Frame();
    return r.empty() ? r2 : r;
  }
  void Open() {
    Frame();
    Frame();
    ASSERT_TRUE(listValid);
    ASSERT_EQ(songCount, 5);  // alpha, bravo, charlie, nihon, special
    Frame();
  }
  const SongFolder &F() { return songList[static_cast<size_t>(songSelect.cursor)]; }
  std::string TPath() { return F().charts[F().chartCursor].filePath.data(); }
  std::string dir;
};

TEST_F(SongSelectTest, CursorWrapsOntoTheSpecialFolderAndBack) {
  Open();
  EXPECT_EQ(songSelect.cursor, 0);
  Tap(CursorUp);
  EXPECT_EQ(songSelect.cursor, 4);  // the special folder
  EXPECT_EQ(std::string(F().charts[0].filePath.data()), "*SCN");
  Tap(CursorDown);
  EXPECT_EQ(songSelect.cursor, 0);
  for (int i = 0; i < 3; ++i) Tap(CursorDown);
  EXPECT_EQ(songSelect.cursor, 3);
  Tap(CursorDown);
  EXPECT_EQ(songSelect.cursor, 4);
  Tap(CursorDown);
  EXPECT_EQ(songSelect.cursor, 0);
}

TEST_F(SongSelectTest, ChartCursorStopsSilentlyAtTheFolderEnds) {
  Open();
  ASSERT_EQ(F().chartCount, 5);
  Tap(CursorLeft);
  EXPECT_EQ(F().chartCursor, 0);
  for (int i = 1; i <= 4; ++i) {
    StopSound(SELECT_MOVE);
    Tap(CursorRight);
    EXPECT_EQ(F().chartCursor, i);
    EXPECT_TRUE(IsSoundPlaying(SELECT_MOVE));
  }
  StopSound(SELECT_MOVE);
  Tap(CursorRight);
  EXPECT_EQ(F().chartCursor, 4);
  EXPECT_FALSE(IsSoundPlaying(SELECT_MOVE));
}

TEST_F(SongSelectTest, HeldCursorRepeatsAfter300Then200Then100ThenEveryFrame) {
  Open();
  HeadlessAdvanceClock(1000);
  HeadlessKeyDown(Key(CursorDown));
  std::vector<uint32_t> moves;
  int last = songSelect.cursor;
  uint32_t t = 0;
  for (int i = 0; i < 80; ++i) {
    Frame(10);
    t += 10;
    if (songSelect.cursor != last) moves.push_back(t);
    last = songSelect.cursor;
  }
  HeadlessKeyUp(Key(CursorDown));
  ASSERT_GE(moves.size(), 6u);
  // Re-armed in the first frame more than the delay after the move, moved in
  // the next one.
  EXPECT_EQ(moves[1] - moves[0], 320u);
  EXPECT_EQ(moves[2] - moves[1], 220u);
  EXPECT_EQ(moves[3] - moves[2], 120u);
  EXPECT_EQ(moves[4] - moves[3], 10u);
  EXPECT_EQ(moves[5] - moves[4], 10u);
}

// A 5 ms tap of each of the screen's keys at 1,000 frames a second acts once.
TEST_F(SongSelectTest, FiveMillisecondTapsOfEachKeyActOnce) {
  struct Case {
    int action;
    std::function<void()> before;
    std::function<bool()> once;
    int results;  // choices handed over
  };
  const Case cases[] = {
      {CursorUp, nullptr, [this] { return songSelect.cursor == 4; }, 0},
      {CursorDown, nullptr, [this] { return songSelect.cursor == 1; }, 0},
      {CursorRight, nullptr, [this] { return F().chartCursor == 1; }, 0},
      {CursorLeft, [] { songList[0].chartCursor = 3; }, [this] { return F().chartCursor == 2; }, 0},
      {Jukebox, nullptr, [] { return songSelect.jukeboxState != 0; }, 0},
      {P1NoteSpeedUp, nullptr, [] { return currentGroupIndex == 1; }, 0},
      {P1NoteSpeedDown, nullptr, [] { return currentGroupIndex == 1; }, 0},
      {SelectMode, nullptr, [] { return options.keyStyle == 0; }, 0},
      {SelectNotes, nullptr, [] { return options.note == 1; }, 0},
      {SelectView, nullptr, [] { return options.view == 1; }, 0},
      {P1Autoplay, nullptr, [] { return playModifiers.bytes[kReplayModeByte] == 1; }, 0},
      {CursorSelect, nullptr, [] { return true; }, 1},
      {CursorCancel, nullptr, [] { return true; }, 1},
  };
  for (const Case &c : cases) {
    ResetSongSelect();
    FreeSongList();
    currentGroup = groupList[0];
    currentGroupIndex = 0;
    options.keyStyle = 1;
    options.note = options.view = 0;
    playModifiers.bytes[kReplayModeByte] = 0;
    Open();
    if (c.before) c.before();
    int results = 0;
    TapAndRun(Key(c.action), 0, 300, [&] {
      std::string chart;
      results += SongSelectTick("", chart) != SongSelectResult::kChoosing;
    });
    EXPECT_TRUE(c.once()) << "action " << c.action;
    EXPECT_EQ(results, c.results) << "action " << c.action;
  }
}

TEST_F(SongSelectTest, NoteSpeedKeysCycleJukeboxesButNeverReachAllJukebox) {
  Open();
  Tap(P1NoteSpeedUp);
  EXPECT_EQ(currentGroupIndex, 1);
  EXPECT_FALSE(listValid);
  Frame();
  Frame();
  ASSERT_TRUE(listValid);
  EXPECT_EQ(songCount, 2);  // delta and the special folder
  Tap(P1NoteSpeedUp);
  EXPECT_EQ(currentGroupIndex, 0);
  EXPECT_EQ(currentGroup, groupList[0]);
  Frame();  // the list is built before keys count again
  Tap(P1NoteSpeedDown);
  EXPECT_EQ(currentGroupIndex, 1);
  Frame();
  Tap(P1NoteSpeedDown);
  EXPECT_EQ(currentGroupIndex, 0);
}

TEST_F(SongSelectTest, ReplaySlotChooserOpensWaitsForAReplayAndCloses) {
  Open();
  playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  EXPECT_EQ(Tap(CursorSelect), "");
  EXPECT_EQ(replaySlot, 10);
  EXPECT_NE(songSelect.slotLines[0].find("-BLANK-"), std::string::npos);
  Tap(CursorUp);
  EXPECT_EQ(replaySlot, 19);
  Tap(CursorDown);
  EXPECT_EQ(replaySlot, 10);
  // No replay in the slot: select does nothing.
  EXPECT_EQ(Tap(CursorSelect), "");
  EXPECT_EQ(replaySlot, 10);
  // Cancel closes the chooser and stays on the screen.
  EXPECT_EQ(Tap(CursorCancel), "");
  EXPECT_EQ(replaySlot, 0);
  // Record mode: a slot is chosen and the chart handed over.
  playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  Tap(CursorSelect);
  Tap(CursorDown);
  EXPECT_EQ(Tap(CursorSelect), TPath());
  EXPECT_EQ(replaySlot, 1);
}

TEST_F(SongSelectTest, RescanInRecordModeOnlyLeavesRecordMode) {
  Open();
  Tap(CursorUp);
  ASSERT_EQ(TPath(), "*SCN");
  playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  Tap(CursorSelect);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], kReplayNormal);
  EXPECT_TRUE(listValid);
  EXPECT_EQ(songSelect.cursor, 4);
  // Now it rescans: a frame with the message, then the list anew.
  WriteText(dir + "j1/echo/e.bme", Chart("Echo", 1));
  HeadlessKeyDown(Key(CursorSelect));
  Frame();
  HeadlessKeyUp(Key(CursorSelect));
  EXPECT_TRUE(songSelect.rescanPending);
  Frame();
  Frame();
  EXPECT_EQ(songCount, 6);
  EXPECT_EQ(songSelect.cursor, 0);
}

TEST_F(SongSelectTest, JukeboxKeyOpensTheJukeboxScreenAndItsChoiceSwitchesTheList) {
  Open();
  Tap(Jukebox);
  EXPECT_EQ(songSelect.jukeboxState, kJukeboxRunning);
  EXPECT_EQ(jukeboxSelect.cursor, 0);  // on the current jukebox
  // The same jukebox again: the screen closes and nothing changes.
  EXPECT_EQ(Tap(CursorSelect), "");
  EXPECT_EQ(songSelect.jukeboxState, 0);
  EXPECT_TRUE(listValid);
  EXPECT_EQ(currentGroup, groupList[0]);
  // Another one: the list is built for it.
  Tap(Jukebox);
  Tap(CursorDown);
  EXPECT_EQ(Tap(CursorSelect), "");
  EXPECT_EQ(songSelect.jukeboxState, 0);
  EXPECT_EQ(currentGroup, groupList[1]);
  EXPECT_EQ(currentGroupIndex, 1);
  Frame();
  Frame();
  ASSERT_TRUE(listValid);
  EXPECT_EQ(songCount, 2);  // delta and the special folder
  // Cancel leaves the list as it was.
  Tap(Jukebox);
  Tap(CursorDown);
  Tap(CursorCancel);
  EXPECT_EQ(songSelect.jukeboxState, 0);
  EXPECT_EQ(currentGroup, groupList[1]);
  EXPECT_TRUE(listValid);
}

TEST_F(SongSelectTest, AMarkedChartsFolderMovesToTheChosenJukeboxAndTheListIsRescanned) {
  Open();
  Tap(CursorDown);  // bravo
  HeadlessKeyDown(Key(P2Autoplay));  // marks the chart while held
  Frame();
  EXPECT_EQ(playModifiers.bytes[kMoveMarkByte], 1);
  Tap(Jukebox);
  HeadlessKeyUp(Key(P2Autoplay));
  Tap(CursorDown);  // j2
  Tap(CursorSelect);
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(playModifiers.bytes[kMoveMarkByte], 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "j2/bravo/b.bme"));
  EXPECT_FALSE(std::filesystem::exists(dir + "j1/bravo"));
  ASSERT_TRUE(listValid);
  EXPECT_EQ(currentGroup, groupList[0]);  // the list stays on its jukebox, rescanned
  EXPECT_EQ(songCount, 4);
}

TEST_F(SongSelectTest, LetterJumpFindsTheNextTitleAndLeavesTheCursorWithoutOne) {
  Open();
  Tap(CursorDown);  // bravo
  HeadlessKeyDown(16);  // Q: no title begins with it
  Frame();
  HeadlessKeyUp(16);
  Frame();
  EXPECT_EQ(songSelect.cursor, 1);
  HeadlessKeyDown(30);  // A: wraps round to alpha
  Frame();
  HeadlessKeyUp(30);
  Frame();
  EXPECT_EQ(songSelect.cursor, 0);
  HeadlessKeyDown(46);  // C
  Frame();
  HeadlessKeyUp(46);
  Frame();
  EXPECT_EQ(songSelect.cursor, 2);
}

TEST_F(SongSelectTest, AutomaticGameStyleTakesTheSevenKeyFlagDuringTheIntro) {
  options.gameStyle = 2;
  options.keyStyle = 0;
  Open();
  EXPECT_EQ(options.keyStyle, 0);
  Tap(CursorDown);  // bravo has a seven-key channel
  EXPECT_EQ(options.keyStyle, 1);
  Tap(CursorUp);
  EXPECT_EQ(options.keyStyle, 0);
}

TEST_F(SongSelectTest, PlayerModeNotesAndViewKeys) {
  Open();
  EXPECT_EQ(options.playMode, 1);
  Tap(SelectPlayer);
  EXPECT_EQ(options.playMode, 4);
  Tap(SelectPlayer);
  EXPECT_EQ(options.playMode, 3);
  Tap(SelectPlayer);
  EXPECT_EQ(options.playMode, 1);
  Tap(SelectMode);
  EXPECT_EQ(options.keyStyle, 0);
  for (int i = 1; i <= 5; ++i) {
    Tap(SelectNotes);
    Tap(SelectView);
    EXPECT_EQ(options.note, i % 5);
    EXPECT_EQ(options.view, i % 5);
  }
  // The special key turns button 3 into right.
  HeadlessKeyDown(Key(P1SpKey));
  Tap(P1Btn3);
  HeadlessKeyUp(Key(P1SpKey));
  EXPECT_EQ(F().chartCursor, 1);
}

TEST_F(SongSelectTest, ReplayModeKeyCyclesAndNeurastheniaForcesNormal) {
  Open();
  for (int want : {1, 2, 3, 0}) {
    Tap(P1Autoplay);
    EXPECT_EQ(playModifiers.bytes[kReplayModeByte], want);
  }
  playModifiers.bytes[kNeurastheniaByte] = 1;
  Tap(P1Autoplay);
  EXPECT_EQ(playModifiers.bytes[kReplayModeByte], 0);
}

TEST_F(SongSelectTest, SelectHandsOverThePathAndCancelGoesBack) {
  Open();
  Tap(CursorRight);
  const std::string path = TPath();
  HeadlessKeyDown(Key(CursorSelect));
  EXPECT_EQ(Frame(), path);
  HeadlessKeyUp(Key(CursorSelect));
  EXPECT_EQ(songSelect.previewChart, nullptr);
  // The enter sound is left to sound out; the screen music stops.
  EXPECT_TRUE(IsSoundPlaying(SELECT_ENTER));
  EXPECT_FALSE(IsSoundPlaying(SELECT_BGM));
  Frame();
  EXPECT_EQ(Tap(CursorCancel), kWentBack);
  // The random entry picks one of the song folders' charts.
  Tap(CursorUp);
  Tap(CursorRight);
  ASSERT_EQ(TPath(), "*RND");
  const std::string chosen = Tap(CursorSelect);
  EXPECT_NE(chosen.find(dir + "j1/"), std::string::npos) << chosen;
}

// Level marks are sprites from the font picture: their pixels are exact.
bool LevelMarkAt(int32_t x, int32_t y, int level) {
  const skin::Rect r = skin::LevelMarkRect(level);
  int painted = 0, same = 0;
  // The level figure is drawn over the mark from its fourth column on.
  for (int dy = 0; dy < r.Height(); ++dy)
    for (int dx = 0; dx < 3; ++dx) {
      const uint32_t src = FontSurface->Pixel(r.left + dx, r.top + dy) & 0xFFFFFF;
      if (src == 0 || x + dx >= kScreenWidth || y + dy >= kScreenHeight) continue;
      ++painted;
      same += (backBuffer->Pixel(x + dx, y + dy) & 0xFFFFFF) == src;
    }
  return painted > 0 && same == painted;
}

TEST_F(SongSelectTest, ScreenshotOfAFolderWithItsRowsSpread18Apart) {
  Open();
  Tap(CursorRight);
  Tap(CursorRight);  // the third of five charts
  for (int i = 0; i < 30; ++i) Frame();
  ASSERT_EQ(songSelect.spread, 18);
  ASSERT_EQ(F().chartCursor, 2);
  SaveScreenshot("select_folder");
  // Rows of charts 1, 2, 4, 5 (levels 1, 2, 4, 5) at y 196, 214, 250, 268.
  EXPECT_TRUE(LevelMarkAt(25 - 10, 196, 1));
  EXPECT_TRUE(LevelMarkAt(25 - 5, 214, 2));
  EXPECT_TRUE(LevelMarkAt(25, 232, 3));
  EXPECT_TRUE(LevelMarkAt(25 + 5, 250, 4));
  EXPECT_TRUE(LevelMarkAt(25 + 10, 268, 5));
  // The next folder (bravo, level 7) is pushed down by the two rows below:
  // slot 6 at 112 + 144 + 36.
  EXPECT_TRUE(LevelMarkAt(25, 292, 7));
  // Five empty slots above the first folder: nothing at 112.
  EXPECT_FALSE(LevelMarkAt(25, 112 - 36, 9));
  // The judge rank picture (#RANK 2: value 3) at (350, 440).
  const skin::Rect jr = skin::JudgeRankRect(3);
  EXPECT_EQ(backBuffer->Pixel(350 + 35, 440 + 15) & 0xFFFFFF,
            SelectSurface->Pixel(jr.left + 35, jr.top + 15) & 0xFFFFFF);
}

// Pixels at least as bright as `min` in every channel.
int BrightPixels(int x0, int y0, int x1, int y1, uint32_t min = 0xE0E0E0) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = backBuffer->Pixel(x, y);
      n += ((p >> 16) & 0xFF) >= ((min >> 16) & 0xFF) && ((p >> 8) & 0xFF) >= ((min >> 8) & 0xFF) &&
           (p & 0xFF) >= (min & 0xFF);
    }
  return n;
}

TEST_F(SongSelectTest, ScreenshotOfAJapaneseTitleDrawnOnceAndKeptStill) {
  Open();
  Tap(CursorUp);
  Tap(CursorUp);  // nihon
  for (int i = 0; i < 30; ++i) Frame();
  SaveScreenshot("select_japanese");
  // Five CJK glyphs in white at (50, 232): about 16 x 80 pixels of text.
  EXPECT_GT(BrightPixels(50, 232, 140, 250), 120);
  // A still screen renders no text again.
  const uint64_t renders = GdiTextRenders();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(GdiTextRenders(), renders);
}

TEST_F(SongSelectTest, ScreenshotOfTheSpecialFolder) {
  Open();
  Tap(CursorUp);
  for (int i = 0; i < 30; ++i) Frame();
  SaveScreenshot("select_special");
  // Its two entries; no level marks, no position figure, no info panel.
  // "Refresh BMS/BME data" in the selected clear colour, yellow.
  EXPECT_GT(BrightPixels(50, 232, 200, 250, 0xD09000), 50);
  EXPECT_FALSE(LevelMarkAt(25, 232, 0));
  EXPECT_EQ(BrightPixels(560, 460, 640, 475), 0);
  const skin::Rect frame = skin::InfoFrameRect(0);
  EXPECT_NE(backBuffer->Pixel(380 + 70, 280 + 10) & 0xFFFFFF, SelectSurface->Pixel(frame.left + 70, frame.top + 10) & 0xFFFFFF);
}

TEST_F(SongSelectTest, PreviewStartsAndRankingIsReadFromTheRecord) {
  WriteClick(dir + "j1/charlie/a.wav", 20);
  const std::string record = ChartRecordPath(dir + "j1/charlie/c.bme");
  WriteText(record, "[INFO]\nPLAYCOUNT=3\n[SCORE]\n1=ABCD:0123456:7..:4:   3:   1:   0:   0:   0:   0:XYZ:NORMAL\n");
  Open();
  Tap(CursorDown);
  Tap(CursorDown);  // charlie
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(songSelect.previewState, 1);
  ASSERT_NE(songSelect.previewChart, nullptr);
  EXPECT_EQ(F().charts[0].playCount, 3);
  EXPECT_NE(songSelect.ranking[0].find("ABCD 0123456"), std::string::npos) << songSelect.ranking[0];
  EXPECT_TRUE(songSelect.ranking[1].empty());
  SaveScreenshot("select_ranking");
  // Moving away frees the preview.
  Tap(CursorDown);
  EXPECT_EQ(songSelect.previewChart, nullptr);
}

// The panel's NOTES figure is the chart's total, not what the preview has
// left to play.
TEST_F(SongSelectTest, NotesFigureStaysTheChartsTotalWhileThePreviewPlays) {
  WriteClick(dir + "j1/charlie/a.wav", 20);
  Open();
  Tap(CursorDown);
  Tap(CursorDown);  // charlie: five notes
  for (int i = 0; i < 40 && songSelect.previewState != 1; ++i) Frame();
  ASSERT_EQ(songSelect.previewState, 1);
  ASSERT_NE(songSelect.previewChart, nullptr);
  const struct Chart &chart = *songSelect.previewChart;
  ASSERT_EQ(chart.notes1P + chart.notes2P, 5);
  auto figure = [] {
    std::vector<uint32_t> px;
    for (int y = 310; y < 326; ++y)
      for (int x = 530; x < 630; ++x) px.push_back(backBuffer->Pixel(x, y));
    return px;
  };
  const std::vector<uint32_t> before = figure();
  // Two measures at 150 BPM are 3.2 s: the preview sounds every note.
  for (int i = 0; i < 300 && chart.notes1P + chart.notes2P > 0; ++i) Frame(16);
  ASSERT_EQ(chart.notes1P + chart.notes2P, 0) << "the preview never played the notes";
  EXPECT_EQ(figure(), before);
  EXPECT_EQ(songSelect.previewNotes, 5);
}

TEST_F(SongSelectTest, AChartThatFailsToLoadLeavesTheListAndItsCache) {
  Open();
  std::filesystem::remove(dir + "j1/charlie/c.bme");
  Tap(CursorDown);
  Tap(CursorDown);  // charlie, whose file is gone
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(songCount, 4);
  for (int i = 0; i + 1 < songCount; ++i)
    EXPECT_EQ(songList[static_cast<size_t>(i)].path.find("charlie"), std::string::npos);
  std::string cache;
  ASSERT_TRUE(std::filesystem::exists(dir + "j1/bmsCache.rst"));
  FreeSongList();
  BuildSongList(false, currentGroup);
  EXPECT_EQ(songCount, 4);
}

}  // namespace
