// kvo.ini reads into the option block with its defaults and replacements,
// writes back in its fixed order without touching the window rectangle of a
// maximised window, and is replaced whole even when the writer is killed.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/app_state.h"
#include "chart/step_speed.h"
#include "input/default_bindings.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvo_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    programFolder = dir;
    settingsPath = dir + "kvo.ini";
    fullScreen = false;
    SetWindowRectProvider(nullptr);
  }
  void TearDown() override {
    SetWindowRectProvider(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void Put(const std::string &text) { std::ofstream(settingsPath, std::ios::binary) << text; }
  std::string Get() {
    std::string s;
    ReadWholeFile(settingsPath, s);
    return s;
  }
  std::string dir;
};

std::string Skin() { return options.skin.data(); }
std::string Name() { return options.name.data(); }

}  // namespace

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  messagePositions = {1, 2, 3};
  EXPECT_FALSE(ReadSettings(settingsPath));
  EXPECT_EQ(options.fullScreen, 1);
  EXPECT_EQ(options.comboType, 1);
  EXPECT_EQ(options.gameStyle, 1);
  EXPECT_EQ(options.keyStyle, 1);
  EXPECT_EQ(options.bgaStyle, 1);
  EXPECT_EQ(options.scratchRight1P, 0);
  EXPECT_EQ(options.scratchRight2P, 1);
  EXPECT_EQ(options.comboSize, 1);
  EXPECT_EQ(options.hwEffect, 0);
  EXPECT_EQ(options.depth, 16);
  EXPECT_EQ(Skin(), "default.rsk");
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(options.speed1, 1.0f);
  EXPECT_EQ(options.speed2, 1.0f);
  EXPECT_EQ(options.flip, 0);
  EXPECT_EQ(options.sound, 0);
  EXPECT_EQ(playModifiers.x, 15);
  EXPECT_EQ(playModifiers.y, 32);
  EXPECT_EQ(playModifiers.width, 640);
  EXPECT_EQ(playModifiers.height, 480);
  EXPECT_EQ(messagePositions, kDefaultMessagePositions);
  EXPECT_EQ(materialsFolder, dir + "Materials/");
  EXPECT_EQ(actionBindings[6].codes[0], 28);   // Enter selects
  EXPECT_EQ(actionBindings[30].codes[0], 44);  // Z is the first key of player 1
}

// A key the file does not hold reads as its default, as a missing file
// does: a hand-written file that sets two options changes only those (and
// does not turn a seven-key chart onto five lanes or the BGA off).
TEST_F(SettingsTest, MissingKeysReadAsTheirDefaults) {
  for (const char *text : {"[KVO]\n", "[KVO]\nFULLSCREEN=0\nSOUND=2\n"}) {
    Put(text);
    playModifiers.bytes[kDModeByte] = 7;
    options.replayVersionMark = 1;
    EXPECT_TRUE(ReadSettings(settingsPath));
    const bool partial = std::string(text).find("SOUND") != std::string::npos;
    EXPECT_EQ(playModifiers.x, 15) << text;
    EXPECT_EQ(playModifiers.y, 32) << text;
    EXPECT_EQ(playModifiers.width, 640) << text;
    EXPECT_EQ(playModifiers.height, 480) << text;
    EXPECT_EQ(playModifiers.bytes[kDModeByte], 0) << "the whole block is cleared";
    EXPECT_EQ(options.replayVersionMark, 0) << text;
    EXPECT_EQ(options.fullScreen, partial ? 0 : 1) << text;
    EXPECT_EQ(options.sound, partial ? 2 : 0) << text;
    EXPECT_EQ(options.comboType, 1) << text;
    EXPECT_EQ(options.gameStyle, 1) << text;  // seven keys
    EXPECT_EQ(options.keyStyle, 1) << text;
    EXPECT_EQ(options.bgaStyle, 1) << text;   // the BGA on
    EXPECT_EQ(options.scratchRight1P, 0) << text;
    EXPECT_EQ(options.scratchRight2P, 1) << text;
    EXPECT_EQ(options.comboSize, 1) << text;
    EXPECT_EQ(options.depth, 16) << text;
  }
  // A key that is there, even 0, is taken as written.
  Put("[KVO]\nGAMESTYLE=0\nBGA=0\nSCRATCH=0\nX=0\n");
  EXPECT_TRUE(ReadSettings(settingsPath));
  EXPECT_EQ(options.gameStyle, 0);
  EXPECT_EQ(options.bgaStyle, 0);
  EXPECT_EQ(options.scratchRight2P, 0);
  EXPECT_EQ(playModifiers.x, 0);
  EXPECT_EQ(playModifiers.y, 32);
  EXPECT_EQ(Skin(), "default.rsk");
  EXPECT_EQ(options.speed1, 1.0f);
  EXPECT_EQ(options.speed2, 1.0f);
}

TEST_F(SettingsTest, ValuesAndTheirReplacements) {
  struct Case {
    const char *lines;  // inside [KVO]
    std::function<bool()> check;
  } cases[] = {
      {"DEPTH=24", [] { return options.depth == 16; }},
      {"DEPTH=8", [] { return options.depth == 8; }},
      {"FLIP=5", [] { return options.flip == 0; }},
      {"FLIP=3", [] { return options.flip == 3; }},
      {"FLIP=-1", [] { return options.flip == 0; }},
      {"AUTOSCRATCH=9", [] { return options.autoScratch == 0; }},
      {"MOVIE=3\nBUFFER=2\nSBLIVE=1\nSCOREFOLDER=2",
       [] {
         return options.movie == 3 && options.buffer == 0 && options.sbLive == 1 && options.scoreFolder == 0;
       }},
      {"CLOCK=1", [] { return options.clock == 1; }},
      {"FULLSCREEN=5\nHWEFFECT=-3", [] { return options.fullScreen == 1 && options.hwEffect == 1; }},
      {"GAMESTYLE=2", [] { return options.gameStyle == 2 && options.keyStyle == 2; }},
      {"BGA=260", [] { return options.bgaStyle == 4; }},  // the low byte
      {"SCRATCH=1", [] { return options.scratchRight1P == 0 && options.scratchRight2P == 1; }},
      {"SCRATCH=2", [] { return options.scratchRight1P == 1 && options.scratchRight2P == 0; }},
      {"SCRATCH=3", [] { return options.scratchRight1P == 1 && options.scratchRight2P == 1; }},
      {"SCRATCH=7", [] { return options.scratchRight1P == 0 && options.scratchRight2P == 0; }},
      {"SPEED1=.5\nSPEED2=3", [] { return options.speed1 == 0.5f && options.speed2 == 3.0f; }},
      {"SPEED1=256\nSPEED2=0.2", [] { return options.speed1 == 1.0f && options.speed2 == 1.0f; }},
      {"SPEED1=3.3\nSPEED2=0", [] { return options.speed1 == 1.0f && options.speed2 == 1.0f; }},
      {"SPEED1=128.000000\nSPEED2=nan", [] { return options.speed1 == 128.0f && options.speed2 == 1.0f; }},
      {"SPEED1=0.7\nSPEED2=inf", [] { return options.speed1 == 0.7f && options.speed2 == 1.0f; }},
      {"NAME=ABCD", [] { return Name() == "ABCD"; }},
      {"NAME=ABCDEFG", [] { return Name() == "ABCD"; }},
      {"SKIN=", [] { return Skin() == "default.rsk"; }},
      {"SKIN=my.rsk", [] { return Skin() == "my.rsk"; }},
      {"X=-20\nY=7\nWIDTH=800\nHEIGHT=0",
       [] {
         return playModifiers.x == -20 && playModifiers.y == 7 && playModifiers.width == 800 &&
                playModifiers.height == 480;
       }},
      {"sound=2\nNote=4\nview=1\nhalf=3",
       [] { return options.sound == 2 && options.note == 4 && options.view == 1 && options.half == 3; }},
  };
  for (const Case &c : cases) {
    Put(std::string("[KVO]\n") + c.lines + "\n");
    ReadSettings(settingsPath);
    EXPECT_TRUE(c.check()) << c.lines;
  }
  Put("[KVO]\nSKIN=" + std::string(300, 's') + "\n");
  ReadSettings(settingsPath);
  EXPECT_EQ(Skin(), std::string(254, 's'));
}

TEST_F(SettingsTest, FileWrittenOnAnotherSystem) {
  Put("\xEF\xBB\xBF[kvo]\r\nFlip = 2\r\nSkin=\"my skin.rsk\"\r\n[keycfg]\r\n7 = 28 57\r\n");
  ReadSettings(settingsPath);
  EXPECT_EQ(options.flip, 2);
  EXPECT_EQ(Skin(), "my skin.rsk");
  EXPECT_EQ(actionBindings[6].codes[1], 57);
}

TEST_F(SettingsTest, BindingsPositionsAndMaterials) {
  Put("[KEYCFG]\n1=10 11 12\n2=5 -1\n3=\n4=1 2 3 4 5 6 7 8 9 10 11\n5=junk\n"
      "[POSITION]\n1=41\n2=40\n3=4\n[PATH]\nMATERIALS=shared\\mat\n");
  ReadSettings(settingsPath);
  const auto &b = actionBindings;
  EXPECT_EQ(b[0].codes, (std::array<int32_t, 10>{10, 11, 12, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b[1].codes, (std::array<int32_t, 10>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // last -1 is 0
  EXPECT_EQ(b[2].codes[0], 200);                                                   // empty keeps the default
  EXPECT_EQ(b[3].codes, (std::array<int32_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(b[4].codes[0], 201);
  EXPECT_EQ(b[47].codes[0], 157);
  EXPECT_EQ(messagePositions, (std::array<int32_t, 3>{330, 400, 40}));
  EXPECT_EQ(materialsFolder, dir + "shared/mat/");

  // Three numbers replace the first three bindings and keep the rest.
  actionBindings[0].codes = {200, 201, 202, 203, 204, 0, 0, 0, 0, 0};
  WriteSettings();
  std::string text = Get();
  ProfileDocument doc = ParseProfile(text);
  ProfileSet(doc, "KEYCFG", "1", "7 8 9");
  SaveProfile(settingsPath, doc);
  ReadSettings(settingsPath);
  EXPECT_EQ(actionBindings[0].codes, (std::array<int32_t, 10>{7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));

  Put("[PATH]\nMATERIALS=/abs/materials/\n[POSITION]\n1=3\n2=x\n");
  ReadSettings(settingsPath);
  EXPECT_EQ(materialsFolder, "/abs/materials/");
  EXPECT_EQ(messagePositions, kDefaultMessagePositions);
}

TEST_F(SettingsTest, FreshFileIsWrittenInItsOrder) {
  ReadSettings(settingsPath);  // defaults
  SetWindowRectProvider([](WindowRect &r) {
    r = {100, 50, 800, 600};
    return true;
  });
  WriteSettings();
  std::string expected =
      "[KVO]\nVERSION=1500\nGAMESTYLE=1\nGAUGELEVEL=0\nCLEARCHECK=0\nDPMETHOD=0\nSURVIVAL=0\n"
      "COMBOTYPE=1\nLISTTYPE=0\nMSORT=0\nISORT=0\nRANKING=0\nPREVIEW=0\nCOMBOSIZE=1\nHALF=0\n"
      "SCRATCH=1\nBGA=1\nPANEL=0\nBACKGROUND=0\nDPSTYLE=0\nSKIN=default.rsk\nFULLSCREEN=1\n"
      "HWEFFECT=0\nDEPTH=16\nSOUND=0\nFLIP=0\nBUFFER=0\nNAME=\nNOTE=0\nVIEW=0\nCLOCK=0\n"
      "SCOREFOLDER=0\nMOVIE=0\nAUTOSCRATCH=0\nX=100\nY=50\nWIDTH=800\nHEIGHT=600\n"
      "SPEED1=1.000000\nSPEED2=1.000000\n\n[POSITION]\n1=33\n2=14\n3=25\n\n[KEYCFG]\n";
  for (int a = 0; a < kActionCount; ++a) {
    expected +=
        std::to_string(a + 1) + "=" + std::to_string(actionBindings[a].codes[0]) + " 0 0 0 0 0 0 0 0 0\n";
  }
  EXPECT_EQ(Get(), expected);
  EXPECT_EQ(playModifiers.width, 800);  // the written rectangle is also kept in memory
  EXPECT_EQ(playModifiers.x, 100);
}

TEST_F(SettingsTest, MaximisedOrFullScreenKeepsTheFilesRectangle) {
  Put("[KVO]\nX=1\nY=2\nWIDTH=300\nHEIGHT=200\nOWN=kept\n[MINE]\na=b\n");
  ReadSettings(settingsPath);
  SetWindowRectProvider([](WindowRect &r) { return false; });  // maximised
  WriteSettings();
  ReadSettings(settingsPath);
  EXPECT_EQ(playModifiers.x, 1);
  EXPECT_EQ(playModifiers.y, 2);
  EXPECT_EQ(playModifiers.width, 300);
  EXPECT_EQ(playModifiers.height, 200);

  SetWindowRectProvider([](WindowRect &r) {
    r = {9, 9, 9, 9};
    return true;
  });
  fullScreen = true;
  WriteSettings();
  ReadSettings(settingsPath);
  EXPECT_EQ(playModifiers.width, 300);
  EXPECT_EQ(ReadProfileText("KVO", "OWN", settingsPath, 256), "kept");
  EXPECT_EQ(ReadProfileText("mine", "A", settingsPath, 256), "b");
  // Keys of the file stay where they were.
  EXPECT_EQ(Get().substr(0, 34), "[KVO]\nX=1\nY=2\nWIDTH=300\nHEIGHT=200");
}

TEST_F(SettingsTest, RoundTrip) {
  ReadSettings(settingsPath);
  options.depth = 8;
  options.comboType = 3;
  options.scratchRight1P = 1;
  options.scratchRight2P = 0;
  options.bgaStyle = 5;
  options.panel = 1;
  options.flip = 2;
  options.sound = 3;
  options.gameStyle = 2;
  options.note = 4;
  options.view = 2;
  std::strcpy(options.skin.data(), "other.rsk");
  options.preview = 1;
  options.fullScreen = 0;
  options.speed1 = 2.5f;
  options.speed2 = 0.5f;
  options.ranking = 1;
  options.listType = 1;
  options.musicSort = 3;
  options.groupSort = 2;
  std::strcpy(options.name.data(), "KVO1");
  options.hwEffect = 1;
  options.gaugeLevel = 4;
  options.comboSize = 0;
  options.clearCheck = 1;
  options.background = 2;
  options.dpMethod = 2;
  options.survival = 1;
  options.dpStyle = 1;
  options.buffer = 1;
  options.half = 3;
  options.clock = 1;
  options.scoreFolder = 1;
  options.movie = 3;
  options.autoScratch = 2;
  messagePositions = {40, 400, 120};
  actionBindings[10].codes = {1, 300, 600, 2559, 0, 0, 0, 0, 0, 7};
  materialsFolder = "/srv/materials/";
  SetWindowRectProvider([](WindowRect &r) {
    r = {-5, 10, 1280, 960};
    return true;
  });
  WriteSettings();
  OptionBlock written = options;
  auto bindings = actionBindings;
  ReadSettings(settingsPath);
  written.keyStyle = written.gameStyle;  // taken from GAMESTYLE on reading
  written.sbLive = 0;                    // never written
#define SAME(field) EXPECT_EQ(written.field, options.field) << #field
  SAME(depth);
  SAME(comboType);
  SAME(scratchRight1P);
  SAME(scratchRight2P);
  SAME(bgaStyle);
  SAME(panel);
  SAME(flip);
  SAME(sound);
  SAME(keyStyle);
  SAME(gameStyle);
  SAME(note);
  SAME(view);
  SAME(playMode);
  SAME(preview);
  SAME(fullScreen);
  SAME(speed1);
  SAME(speed2);
  SAME(ranking);
  SAME(listType);
  SAME(musicSort);
  SAME(groupSort);
  SAME(hwEffect);
  SAME(gaugeLevel);
  SAME(comboSize);
  SAME(clearCheck);
  SAME(background);
  SAME(dpMethod);
  SAME(survival);
  SAME(dpStyle);
  SAME(buffer);
  SAME(sbLive);
  SAME(half);
  SAME(clock);
  SAME(scoreFolder);
  SAME(movie);
  SAME(autoScratch);
#undef SAME
  EXPECT_STREQ(written.skin.data(), options.skin.data());
  EXPECT_STREQ(written.name.data(), options.name.data());
  EXPECT_EQ(messagePositions, (std::array<int32_t, 3>{40, 400, 120}));
  EXPECT_EQ(materialsFolder, "/srv/materials/");
  for (int a = 0; a < kActionCount; ++a) EXPECT_EQ(actionBindings[a].codes, bindings[a].codes) << a;
  EXPECT_EQ(playModifiers.x, -5);
  EXPECT_EQ(playModifiers.height, 960);
  // The default materials folder is not pinned into the file.
  materialsFolder = dir + "Materials/";
  WriteSettings();
  EXPECT_EQ(ReadProfileText("PATH", "MATERIALS", settingsPath, 1024), "/srv/materials/");
}

TEST_F(SettingsTest, KilledWriterLeavesTheOldFileWhole) {
  Put("[KVO]\nNAME=OLD\nFLIP=2\n");
  std::string before = Get();
  const size_t size = size_t{256} << 20;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string huge = "[KVO]\nNAME=NEW\n[BIG]\n";
    huge.resize(size, 'x');
    WriteFileAtomic(settingsPath, huge);
    _exit(0);
  }
  // Kill the writer once its temporary file is partly written.
  off_t seen = 0;
  for (int i = 0; i < 20000 && seen == 0; ++i) {
    for (const DirEntry &e : ListDirectory(dir, "kvo.ini.tmp*")) {
      struct stat st;
      if (stat((dir + e.name).c_str(), &st) == 0 && st.st_size > (1 << 20)) seen = st.st_size;
    }
    if (seen == 0) usleep(500);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";
  EXPECT_GT(seen, 0);
  EXPECT_LT(static_cast<size_t>(seen), size);
  EXPECT_EQ(Get(), before);
  ReadSettings(settingsPath);
  EXPECT_EQ(Name(), "OLD");
  EXPECT_EQ(options.flip, 2);
}

TEST(StepSpeed, Ladder) {
  EXPECT_EQ(StepSpeed(1.0f, true), 1.2f);
  EXPECT_EQ(StepSpeed(1.0f, false), 0.7f);
  EXPECT_EQ(StepSpeed(256.0f, true), 256.0f);
  EXPECT_EQ(StepSpeed(0.2f, false), 0.2f);
  EXPECT_EQ(StepSpeed(3.3f, true), 0.5f);
  EXPECT_EQ(StepSpeed(3.3f, false), 3.3f);
  float s = 0.2f;
  for (int i = 1; i < kSpeedSteps; ++i) {
    float up = StepSpeed(s, true);
    EXPECT_GT(up, s);
    EXPECT_EQ(StepSpeed(up, false), s);
    s = up;
  }
  EXPECT_EQ(s, 256.0f);
}
