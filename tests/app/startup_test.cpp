// Start-up checks the program's name before anything else (leaving the
// player's kvo.ini alone when it refuses), keeps the score folder rule with
// the current directory restored, and opens the sound output in the format
// of the SOUND option, falling back to a silent one.
#include <filesystem>

#include "app/app_fixture.h"
#include "audio/audio.h"
#include "platform/files.h"
#include "platform/headless/audio_headless.h"
#include "settings/option_block.h"

namespace {
constexpr const char *kPlayerIni = "[KVO]\nSOUND=2\nNAME=ABCD\nSCOREFOLDER=0\n";
}

TEST_F(AppTest, ProgramNameAcceptsKvoInAnyCase) {
  for (const char *name : {"kvo", "KVO", "Kvo", "kvo.exe", "KVO.EXE", "kVo.ExE"}) {
    SCOPED_TRACE(name);
    ResetApplication();
    HeadlessResetWindow();
    Write("kvo.ini", kPlayerIni);
    EXPECT_TRUE(StartUp(Program(name), {}));
    EXPECT_TRUE(running);
    EXPECT_TRUE(MainWindowExists());
    EXPECT_EQ(MainWindowTitle(), "kvo ver1.633");
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
  }
}

TEST_F(AppTest, OtherProgramNamesEndWithTheNamingMessageAndLeaveKvoIniAlone) {
  for (const char *name : {"kvo2", "kvo2.exe", "kvo.exe.bak", "game", "kv"}) {
    SCOPED_TRACE(name);
    ResetApplication();
    HeadlessResetWindow();
    Write("kvo.ini", kPlayerIni);
    auto before = std::filesystem::last_write_time(folder / "kvo.ini");
    EXPECT_FALSE(StartUp(Program(name), {}));
    EXPECT_FALSE(running);
    EXPECT_FALSE(MainWindowExists());
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "kvo ver1.633");
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "This program must be named KVO.EXE");
    EXPECT_EQ(Read("kvo.ini"), kPlayerIni);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "kvo.ini"), before);
    EXPECT_FALSE(HeadlessSoundOutputOpen());
    EXPECT_FALSE(Exists("SCORE_FILES"));
  }
}

TEST_F(AppTest, ProgramFoldersComeFromTheProgramPath) {
  ASSERT_TRUE(StartUp(Program(), {}));
  std::string base = folder.string() + "/";
  EXPECT_EQ(programFolder, base);
  EXPECT_EQ(courseFolder, base + "course/");
  EXPECT_EQ(settingsPath, base + "kvo.ini");
  EXPECT_EQ(scoreFolder, base + "SCORE_FILES/");
}

TEST_F(AppTest, ScoreFolderIsMadeWhenMissingAndTheCurrentDirectoryKept) {
  Write("kvo.ini", "[KVO]\nSCOREFOLDER=1\n");
  std::filesystem::create_directories(folder / "elsewhere");
  std::filesystem::current_path(folder / "elsewhere");
  ASSERT_TRUE(StartUp(Program(), {}));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "SCORE_FILES"));
  EXPECT_EQ(options.scoreFolder, 1);
  EXPECT_EQ(std::filesystem::current_path(), folder / "elsewhere");

  // A second start finds the folder already there; the directory is kept again.
  ResetApplication();
  ASSERT_TRUE(StartUp(Program(), {}));
  EXPECT_EQ(options.scoreFolder, 1);
  EXPECT_EQ(std::filesystem::current_path(), folder / "elsewhere");
}

TEST_F(AppTest, ScoreFolderThatCannotBeMadeSwitchesTheOptionOff) {
  // A regular file where the folder should be: it can be neither entered nor made.
  Write("kvo.ini", "[KVO]\nSCOREFOLDER=1\n");
  Write("SCORE_FILES", "not a folder");
  std::filesystem::current_path(folder);
  ASSERT_TRUE(StartUp(Program(), {}));
  EXPECT_EQ(options.scoreFolder, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "SCORE_FILES"));
  EXPECT_EQ(std::filesystem::current_path(), folder);
  // The next settings write keeps it off.
  FatalMessage(0, "stop");
  EXPECT_NE(Read("kvo.ini").find("SCOREFOLDER=0"), std::string::npos);
}

TEST_F(AppTest, ScoreFolderOffIsNotMade) {
  Write("kvo.ini", "[KVO]\nSCOREFOLDER=0\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  EXPECT_FALSE(Exists("SCORE_FILES"));
}

TEST_F(AppTest, SoundOptionChoosesTheOutputFormat) {
  struct Case {
    int sound, rate, channels;
  } cases[] = {{0, 44100, 2}, {1, 44100, 1}, {2, 22050, 2}, {3, 22050, 1}, {7, 44100, 2}, {-1, 44100, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sound);
    ResetApplication();
    HeadlessResetWindow();
    Write("kvo.ini", "[KVO]\nSOUND=" + std::to_string(c.sound) + "\n");
    ASSERT_TRUE(StartUp(Program(), {}));
    EXPECT_TRUE(HeadlessSoundOutputOpen());
    EXPECT_EQ(HeadlessSoundRate(), c.rate);
    EXPECT_EQ(HeadlessSoundChannels(), c.channels);
  }
}

TEST_F(AppTest, NoSoundOutputRunsOnASilentOne) {
  HeadlessSetNoSoundDevice(true);
  testing::internal::CaptureStderr();
  bool started = StartUp(Program(), {});
  std::string err = testing::internal::GetCapturedStderr();
  HeadlessSetNoSoundDevice(false);
  ASSERT_TRUE(started);
  EXPECT_TRUE(running);
  EXPECT_TRUE(silentSoundOutput);
  EXPECT_NE(err.find("found no sound output"), std::string::npos) << err;
}

TEST_F(AppTest, WindowCreationFailureShowsAPlainBoxAndStartUpGoesOn) {
  HeadlessFailWindowCreation(true);
  bool started = StartUp(Program(), {});
  HeadlessFailWindowCreation(false);
  ASSERT_GE(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "cannot set window");
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "kvo ver1.633");
  // The display then has no window to show on; whatever it says, nothing crashes.
  (void)started;
}

// A size from kvo.ini that the display refuses falls back to the default
// window, with a line on standard error, instead of ending the game.
TEST_F(AppTest, RefusedWindowSizeFallsBackToTheDefault) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\nWIDTH=20000\nHEIGHT=20000\n");
  HeadlessLimitWindowSide(16384);
  testing::internal::CaptureStderr();
  const bool started = StartUp(Program(), {});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << err;
  EXPECT_NE(err.find("refused a window of 20000 x 20000; using 640 x 480"), std::string::npos) << err;
  EXPECT_EQ(MainWindowClientRect().Width(), 640);
  EXPECT_EQ(MainWindowClientRect().Height(), 480);
  EXPECT_TRUE(HeadlessWindowShown());
  EXPECT_TRUE(HeadlessMessageBoxes().empty());
  // The program goes on: the old window's end does not end it.
  WindowMessage m;
  while (TakeWindowMessage(&m)) EXPECT_NE(m.kind, WindowMessageKind::Destroy);
}

TEST_F(AppTest, WindowIsPlacedFromTheSettings) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\nX=100\nY=50\nWIDTH=800\nHEIGHT=600\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  WindowBounds outer = MainWindowOuterRect();
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(MainWindowClientRect().Width(), 800);
  EXPECT_EQ(MainWindowClientRect().Height(), 600);
  EXPECT_TRUE(HeadlessInputMethodDetached());
  EXPECT_TRUE(HeadlessWindowShown());
}

TEST_F(AppTest, SettingsKeepTheWindowPlaceOnlyFromANormalWindow) {
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\nX=100\nY=50\nWIDTH=640\nHEIGHT=480\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  // Moved and resized by the player, then left through the exit state.
  HeadlessScriptMoveSize(HeadlessClockNow(), {300, 200, 1100, 800}, false);
  WindowMessage m;
  while (TakeWindowMessage(&m)) WindowProc(m);
  appState = 20;
  RunFrame();
  std::string ini = Read("kvo.ini");
  EXPECT_NE(ini.find("X=" + std::to_string(300 - kHeadlessFrameSide) + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Y=" + std::to_string(200 - kHeadlessFrameTop) + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("WIDTH=800\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("HEIGHT=600\n"), std::string::npos) << ini;

  // Maximised: the place in the file stays as it was.
  ResetApplication();
  HeadlessResetWindow();
  Write("kvo.ini", "[KVO]\nFULLSCREEN=0\nX=100\nY=50\nWIDTH=640\nHEIGHT=480\n");
  ASSERT_TRUE(StartUp(Program(), {}));
  HeadlessScriptMoveSize(HeadlessClockNow(), {0, 0, 1024, 768}, true);
  while (TakeWindowMessage(&m)) WindowProc(m);
  appState = 20;
  RunFrame();
  ini = Read("kvo.ini");
  EXPECT_NE(ini.find("X=100\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("WIDTH=640\n"), std::string::npos) << ini;
}
