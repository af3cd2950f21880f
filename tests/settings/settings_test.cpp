// kvo.ini reads into the option block with its defaults and replacements,
// writes back in its fixed order without touching the window rectangle of a
// maximised window, and is replaced whole even when the writer is killed.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "settings/step_speed.h"
#include "input/default_bindings.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "settings/settings_keys.h"

namespace {

// Every test here works on process-wide state: the option block, bindings, window and scroll
// values are globals which the fixture does not reset. A test therefore usually puts a file in its
// own temporary folder and calls ReadSettings first, which sets the globals from the file and from
// defaults. It then checks the globals, or changes them, calls WriteSettings and inspects the text
// or reads it back. Many expectations are computed from the key table returned by SettingsKeys(),
// so a new row there is tested without a new case, while the fixture texts have to be updated by
// hand.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kvo_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The trailing slash lets the tests build paths by plain concatenation, as in dir + "kvo.ini".
    dir = std::string(tmpl) + "/";
    programFolder = dir;
    settingsPath = dir + "kvo.ini";
    fullScreen = false;
    SetWindowRectProvider(nullptr);
  }
  void TearDown() override {
    // The provider is global too; clearing it keeps one test's window rectangle from being written
    // by the next.
    SetWindowRectProvider(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Binary mode keeps "\r\n" and a byte order mark exactly as given. The stream is a temporary, so
  // it is closed and flushed at the end of the statement, before any read that follows.
  void Put(const std::string &text) { std::ofstream(settingsPath, std::ios::binary) << text; }
  std::string Get() {
    std::string s;
    ReadWholeFile(settingsPath, s);
    return s;
  }
  std::string dir;
};

// The text lives in a fixed character array. Building a std::string compares the characters up to
// the terminating zero; comparing data() directly would compare addresses.
std::string Skin() { return options.skin.data(); }
std::string Name() { return options.name.data(); }

// INT32_MIN and INT32_MAX mark an open end, so a key counts as bounded as soon as one of its ends
// is set.
bool Bounded(const SettingsKey &k) { return k.lowest != INT32_MIN || k.highest != INT32_MAX; }

// What the key holds when the file does not name it, as the writer puts it.
std::string DefaultText(const SettingsKey &k) {
  // Numbers are held in memory multiplied by their unit and written divided by it, as [POSITION]
  // 2=40 is read as 400 further down. For a speed only the default 1 has a known text; "?" makes a
  // row with another default fail its comparison instead of passing unnoticed.
  switch (k.type) {
    case SettingsType::kText:
    case SettingsType::kConstant:
      return k.text;
    case SettingsType::kSpeed:
      return k.fallback == 1 ? "1.000000" : "?";
    default:
      return std::to_string(k.fallback / k.unit);
  }
}

// A value the key accepts other than its default, as the file holds it
// (a constant has only its own).
std::string OtherText(const SettingsKey &k) {
  // For a text key, highest is used as a length limit, so the value is at most three characters
  // and shorter where the key allows less.
  switch (k.type) {
    case SettingsType::kConstant:
      return k.text;
    case SettingsType::kText:
      return std::string(static_cast<size_t>(k.highest < 3 ? k.highest : 3), 'q');
    case SettingsType::kSpeed:
      return "2.500000";
    case SettingsType::kFlag:
      return k.fallback ? "0" : "1";
    default: {
      // fallback is in memory units and has to be divided, while lowest and highest are already in
      // the file's units. The highest value is preferred, then the lowest, then default + 1: a
      // range of 0 to 3 with default 0 gives "3", and a key open at both ends with default 32
      // gives "33".
      const int32_t def = k.fallback / k.unit;
      return std::to_string(k.highest != INT32_MAX && k.highest != def ? k.highest
                            : k.lowest != INT32_MIN && k.lowest != def ? k.lowest
                                                                       : def + 1);
    }
  }
}

std::string Where(const SettingsKey &k) { return std::string(k.section) + "/" + k.key; }

// These values are the ones in the changed.ini fixture, so changing one here means changing the
// fixture as well. Settings not assigned here, such as lnTypeDefault and the timing and scroll
// values, keep what the preceding read gave them.
void SetEveryOptionAway() {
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
  std::strcpy(options.skin.data(), "other skin.rsk");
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
  options.sbLive = 1;
  options.half = 3;
  options.clock = 1;
  options.scoreFolder = 1;
  options.movie = 3;
  options.autoScratch = 2;
  messagePositions = {40, 400, 120};
  actionBindings[10].codes = {1, 300, 600, 2559, 0, 0, 0, 0, 0, 7};
  materialsFolder = "/srv/materials/";
  resourceBudgetMb = 300;
}


}  // namespace

// The globals are moved off their defaults first, so that the defaults seen afterwards must come
// from the read. ReadSettings returns false for a missing file but still fills in everything
// checked here.
TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  messagePositions = {1, 2, 3};
  options.flip = 3;
  resourceBudgetMb = 5;
  EXPECT_FALSE(ReadSettings(settingsPath));
  for (const SettingsKey &k : SettingsKeys()) EXPECT_EQ(SettingsKeyText(k), DefaultText(k)) << Where(k);
  EXPECT_EQ(Skin(), "default.rsk");
  EXPECT_EQ(options.gameStyle, 1);  // seven keys
  EXPECT_EQ(options.keyStyle, 1);
  EXPECT_EQ(messagePositions, kDefaultMessagePositions);
  EXPECT_EQ(materialsFolder, dir + "Materials/");
  // Bindings count from 0 in memory and from 1 in [KEYCFG], so index 6 is the file's key 7.
  EXPECT_EQ(actionBindings[6].codes[0], 28);   // Enter selects
  EXPECT_EQ(actionBindings[30].codes[0], 44);  // Z is the first key of player 1
}

// A key the file does not hold reads as its default, as a missing file
// does: a hand-written file that sets two options changes only those (and
// does not turn a seven-key chart onto five lanes or the BGA off).
TEST_F(SettingsTest, MissingKeysReadAsTheirDefaults) {
  for (const char *text : {"[KVO]\n", "[KVO]\nFULLSCREEN=0\nSOUND=2\n"}) {
    Put(text);
    // Two fields and all table keys are dirtied before the read. A reader that merely skipped
    // absent keys would leave these values behind and fail below.
    playModifiers.bytes[kDModeByte] = 7;
    options.replayVersionMark = 1;
    for (const SettingsKey &k : SettingsKeys()) ReadSettingsKey(k, OtherText(k), true);
    EXPECT_TRUE(ReadSettings(settingsPath));
    const bool partial = std::string(text).find("SOUND") != std::string::npos;
    EXPECT_EQ(playModifiers.bytes[kDModeByte], 0) << "the whole block is cleared";
    EXPECT_EQ(options.replayVersionMark, 0) << text;
    EXPECT_EQ(options.fullScreen, partial ? 0 : 1) << text;
    EXPECT_EQ(options.sound, partial ? 2 : 0) << text;
    for (const SettingsKey &k : SettingsKeys()) {
      // In the second file these two keys are set on purpose and were checked above; the rest must
      // still show their defaults.
      if (partial && (std::string(k.key) == "FULLSCREEN" || std::string(k.key) == "SOUND")) continue;
      EXPECT_EQ(SettingsKeyText(k), DefaultText(k)) << text << Where(k);
    }
    EXPECT_EQ(options.keyStyle, 1) << text;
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

// Each row is a file body and the state it must produce. Some replacements are not obvious:
// BGA=260 gives 4 because 260 = 256 + 4. SCRATCH packs two flags, 1 for the 2P side and 2 for the
// 1P side, and 7 clears both instead of keeping its low bits. A speed has to match an accepted
// step exactly, so 3.3 reads as 1.0, and so do 256 and 0.2, although StepSpeed can reach them.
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
      // The long-note rule of charts without #LNTYPE: 1 or 2, anything else 1.
      {"LNTYPEDEFAULT=2", [] { return options.lnTypeDefault == kLnTypeRuns; }},
      {"LNTYPEDEFAULT=0", [] { return options.lnTypeDefault == kLnTypePairs; }},
      {"LNTYPEDEFAULT=3", [] { return options.lnTypeDefault == kLnTypePairs; }},
      {"FLIP=1", [] { return options.lnTypeDefault == kLnTypePairs; }},
      {"sound=2\nNote=4\nview=1\nhalf=3",
       [] { return options.sound == 2 && options.note == 4 && options.view == 1 && options.half == 3; }},
  };
  // Rows do not depend on each other, because a read puts keys absent from the new file back to
  // their defaults. The row's text is the failure message, which tells which one broke.
  for (const Case &c : cases) {
    Put(std::string("[KVO]\n") + c.lines + "\n");
    ReadSettings(settingsPath);
    EXPECT_TRUE(c.check()) << c.lines;
  }
  // Text that is too long is cut, not refused: of 300 characters the first 254 remain, just as
  // NAME keeps four.
  Put("[KVO]\nSKIN=" + std::string(300, 's') + "\n");
  ReadSettings(settingsPath);
  EXPECT_EQ(Skin(), std::string(254, 's'));
}

TEST_F(SettingsTest, FileWrittenOnAnotherSystem) {
  // The text starts with a UTF-8 byte order mark and mixes lower-case names, spaces around "=",
  // quotes and CRLF line ends. None of these may end up in a name or a value.
  Put("\xEF\xBB\xBF[kvo]\r\nFlip = 2\r\nSkin=\"my skin.rsk\"\r\n[keycfg]\r\n7 = 28 57\r\n");
  ReadSettings(settingsPath);
  EXPECT_EQ(options.flip, 2);
  EXPECT_EQ(Skin(), "my skin.rsk");
  EXPECT_EQ(actionBindings[6].codes[1], 57);
}

TEST_F(SettingsTest, BindingsPositionsAndMaterials) {
  // Covers the odd shapes of a binding line: a -1 becomes 0, an eleventh number is dropped, and an
  // empty or non-numeric value leaves the default. For positions, 40 and 4 become 400 and 40,
  // while 41 is out of range and gives 330. The relative materials path gets forward slashes, a
  // closing slash and the program folder in front.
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
  // Only key 1 is edited in the saved text. After the read the slots behind 7 8 9 are 0, so the
  // 203 and 204 written a moment earlier are gone: a line in the file sets all ten slots.
  ProfileDocument doc = ParseProfile(text);
  ProfileSet(doc, "KEYCFG", "1", "7 8 9");
  SaveProfile(settingsPath, doc);
  ReadSettings(settingsPath);
  EXPECT_EQ(actionBindings[0].codes, (std::array<int32_t, 10>{7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));

  Put("[PATH]\nMATERIALS=/abs/materials/\n[POSITION]\n1=3\n2=x\n");
  ReadSettings(settingsPath);
  // An absolute path is taken as it is, without the program folder in front.
  EXPECT_EQ(materialsFolder, "/abs/materials/");
  EXPECT_EQ(messagePositions, kDefaultMessagePositions);
}

// The file is written as it always was: same keys, same order, same value
// formats, foreign keys, sections and line endings kept. The fixtures were
// made by the writer that listed every key by hand; a new key adds its line.
TEST_F(SettingsTest, WrittenTextMatchesTheFixtures) {
  // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot be used in a
  // function that returns a string. On a failed read the test goes on and the name of the fixture
  // is reported.
  auto fixture = [](const char *name) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(std::string(KVO_SOURCE_DIR) + "/tests/settings/fixtures/" + name, s)) << name;
    return s;
  };
  ReadSettings(settingsPath);  // defaults
  WriteSettings();             // no window rectangle to store
  EXPECT_EQ(Get(), fixture("defaults_no_window.ini"));

  // The writer keeps what the file already holds, so the file is removed to let the second fixture
  // start from nothing as well.
  std::remove(settingsPath.c_str());
  ReadSettings(settingsPath);
  SetWindowRectProvider([](WindowRect &r) {
    r = {100, 50, 800, 600};
    return true;
  });
  WriteSettings();
  EXPECT_EQ(Get(), fixture("defaults.ini"));
  EXPECT_EQ(playModifiers.width, 800);  // the written rectangle is also kept in memory
  EXPECT_EQ(playModifiers.x, 100);

  Put("[MINE]\r\na=b\r\n[KVO]\r\nOWN=kept\r\nFLIP=1\r\nSKIN=old.rsk\r\n\r\n[KEYCFG]\r\n99=1 2\r\n");
  // The read has to come before SetEveryOptionAway, since it would otherwise undo the changes. It
  // also brings the settings not changed there to known values.
  ReadSettings(settingsPath);
  SetEveryOptionAway();
  SetWindowRectProvider([](WindowRect &r) {
    r = {-5, 10, 1280, 960};
    return true;
  });
  WriteSettings();
  EXPECT_EQ(Get(), fixture("changed.ini"));
}

// Each ranged key takes its two ends and turns anything beyond them (and
// between the steps) into its replacement; 0 may stand for the default.
TEST_F(SettingsTest, EveryKeyKeepsToItsRange) {
  // Counts the keys that were really tested; without the final check, a table with no bounded
  // number would pass with nothing compared.
  int ranged = 0;
  for (const SettingsKey &k : SettingsKeys()) {
    if (k.type != SettingsType::kNumber) continue;
    const std::string outside = std::to_string(k.outside / k.unit);
    // The value is 64 bits wide so that one below lowest or one above highest cannot overflow on
    // its way to text.
    auto reads = [&k](int64_t v) {
      ReadSettingsKey(k, std::to_string(v), true);
      return SettingsKeyText(k);
    };
    // This stands before the test for bounds because an unbounded key can also treat 0 as its
    // default.
    if (k.zeroIsDefault) {
      EXPECT_EQ(reads(0), DefaultText(k)) << Where(k);
    }
    if (!Bounded(k)) continue;
    ++ranged;
    EXPECT_EQ(reads(k.lowest), std::to_string(k.lowest)) << Where(k);
    EXPECT_EQ(reads(k.highest), std::to_string(k.highest)) << Where(k);
    if (k.lowest != INT32_MIN) {
      EXPECT_EQ(reads(int64_t{k.lowest} - 1), outside) << Where(k);
    }
    if (k.highest != INT32_MAX) {
      EXPECT_EQ(reads(int64_t{k.highest} + 1), outside) << Where(k);
    }
    // One above the lowest value lies between two steps: a key that starts at 8 and moves in steps
    // of 8 must refuse 9.
    if (k.step > 1) {
      EXPECT_EQ(reads(int64_t{k.lowest} + 1), outside) << Where(k);
    }
    ResetSettingsKey(k);
    EXPECT_EQ(SettingsKeyText(k), DefaultText(k)) << Where(k);
  }
  EXPECT_GT(ranged, 0);
}

TEST_F(SettingsTest, MaximisedOrFullScreenKeepsTheFilesRectangle) {
  Put("[KVO]\nX=1\nY=2\nWIDTH=300\nHEIGHT=200\nOWN=kept\n[MINE]\na=b\n");
  ReadSettings(settingsPath);
  // Returning false tells the writer there is no rectangle to store, so X, Y, WIDTH and HEIGHT
  // must stay as the file has them.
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
  // The provider now does answer, with 9 for all four values, so only the fullScreen flag can keep
  // them out of the file.
  fullScreen = true;
  WriteSettings();
  ReadSettings(settingsPath);
  EXPECT_EQ(playModifiers.width, 300);
  EXPECT_EQ(ReadProfileText("KVO", "OWN", settingsPath, 256), "kept");
  // The file has [MINE] and a; finding them as "mine" and "A" shows that lookup ignores case.
  EXPECT_EQ(ReadProfileText("mine", "A", settingsPath, 256), "b");
  // Keys of the file stay where they were.
  EXPECT_EQ(Get().substr(0, 34), "[KVO]\nX=1\nY=2\nWIDTH=300\nHEIGHT=200");
}

TEST_F(SettingsTest, RoundTrip) {
  ReadSettings(settingsPath);
  for (const SettingsKey &k : SettingsKeys()) {
    ReadSettingsKey(k, OtherText(k), true);
    // A constant has a single legal value, so it cannot differ from its default. For the others
    // this proves that the round trip does not merely compare defaults with defaults.
    if (k.type != SettingsType::kConstant) {
      EXPECT_NE(SettingsKeyText(k), DefaultText(k)) << Where(k);
    }
  }
  // The zeros between 2559 and 7 are deliberate: a gap inside a binding has to survive writing and
  // reading, or the 7 would move to another slot.
  actionBindings[10].codes = {1, 300, 600, 2559, 0, 0, 0, 0, 0, 7};
  materialsFolder = "/srv/materials/";
  // The writer stores the rectangle the provider reports, so the provider hands back the values
  // just set in memory. Without it the four window keys would not be written and would read back
  // as defaults.
  SetWindowRectProvider([](WindowRect &r) {
    r = {playModifiers.x, playModifiers.y, playModifiers.width, playModifiers.height};
    return true;
  });
  WriteSettings();
  auto bindings = actionBindings;
  ReadSettings(settingsPath);
  for (const SettingsKey &k : SettingsKeys()) {
    // Keys marked kNever are read but not written, so after the round trip they are back at their
    // defaults.
    const std::string expected = k.write == SettingsWrite::kNever ? DefaultText(k) : OtherText(k);
    EXPECT_EQ(SettingsKeyText(k), expected) << Where(k);
  }
  EXPECT_EQ(options.keyStyle, options.gameStyle);  // taken from GAMESTYLE on reading
  EXPECT_EQ(materialsFolder, "/srv/materials/");
  for (int a = 0; a < kActionCount; ++a) EXPECT_EQ(actionBindings[a].codes, bindings[a].codes) << a;
  // The default materials folder is not pinned into the file.
  materialsFolder = dir + "Materials/";
  // With the default folder set, the writer leaves the key alone, so the path from the earlier
  // write is still expected here.
  WriteSettings();
  EXPECT_EQ(ReadProfileText("PATH", "MATERIALS", settingsPath, 1024), "/srv/materials/");
}

// The timing keys are unknown to older files: such a file reads them as 0 and
// is written back without them, and one that held them gets its 0 back.
TEST_F(SettingsTest, TimingKeysAreWrittenOnceSet) {
  Put("[KVO]\nFLIP=1\n");
  judgeOffsetMs = displayOffsetMs = fastSlowShown = 5;
  ReadSettings(settingsPath);
  EXPECT_EQ(judgeOffsetMs, 0);
  EXPECT_EQ(displayOffsetMs, 0);
  EXPECT_EQ(fastSlowShown, 0);
  WriteSettings();
  // "OFFSET" is part of both JUDGEOFFSET and DISPLAYOFFSET, so one search covers the two.
  EXPECT_EQ(Get().find("OFFSET"), std::string::npos);
  EXPECT_EQ(Get().find("FASTSLOW"), std::string::npos);

  judgeOffsetMs = -45;
  fastSlowShown = 1;
  WriteSettings();
  EXPECT_EQ(ReadProfileText("KVO", "JUDGEOFFSET", settingsPath, 34), "-45");
  EXPECT_EQ(ReadProfileText("KVO", "FASTSLOW", settingsPath, 34), "1");
  // The display offset is still 0 and the file has no such key, so writing the other two must not
  // add it.
  EXPECT_EQ(Get().find("DISPLAYOFFSET"), std::string::npos);
  judgeOffsetMs = fastSlowShown = 0;
  // The file now holds both keys, so their 0 must be written; if it were left out, the next read
  // would bring back -45 and 1.
  WriteSettings();
  EXPECT_EQ(ReadProfileText("KVO", "JUDGEOFFSET", settingsPath, 34), "0");
  EXPECT_EQ(ReadProfileText("KVO", "FASTSLOW", settingsPath, 34), "0");
  judgeOffsetMs = 7;
  ReadSettings(settingsPath);
  EXPECT_EQ(judgeOffsetMs, 0);
  EXPECT_EQ(ClampOffsetMs(150), 99);
  EXPECT_EQ(ClampOffsetMs(-100), -99);
}

TEST_F(SettingsTest, KilledWriterLeavesTheOldFileWhole) {
  Put("[KVO]\nNAME=OLD\nFLIP=2\n");
  std::string before = Get();
  // 256 MiB makes the write last long enough for the parent to catch it half done.
  const size_t size = size_t{256} << 20;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it does not run the test program's exit handlers or
  // flush its copied output buffers a second time.
  if (child == 0) {
    std::string huge = "[KVO]\nNAME=NEW\n[BIG]\n";
    huge.resize(size, 'x');
    WriteFileAtomic(settingsPath, huge);
    _exit(0);
  }
  // Kill the writer once its temporary file is partly written.
  off_t seen = 0;
  // Polls for a temporary file larger than 1 MiB, sleeping 500 microseconds between tries, which
  // gives up after roughly ten seconds or a little more.
  for (int i = 0; i < 20000 && seen == 0; ++i) {
    for (const DirEntry &e : ListDirectory(dir, std::string(kTempPrefix) + "*")) {
      struct stat st;
      if (stat((dir + e.name).c_str(), &st) == 0 && st.st_size > (1 << 20)) seen = st.st_size;
    }
    if (seen == 0) usleep(500);
  }
  // SIGKILL cannot be caught, so the child gets no chance to clean up or finish. Had it already
  // exited by itself, WIFSIGNALED would be false and the test would stop instead of proving
  // nothing.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";
  EXPECT_GT(seen, 0);
  // A size below the full one shows the temporary file was incomplete when last seen, so an
  // unchanged kvo.ini means the new text never went into it directly.
  EXPECT_LT(static_cast<size_t>(seen), size);
  EXPECT_EQ(Get(), before);
  ReadSettings(settingsPath);
  EXPECT_EQ(Name(), "OLD");
  EXPECT_EQ(options.flip, 2);
}

TEST_F(SettingsTest, ScrollTimeAndLaneCover) {
  EXPECT_FALSE(ReadSettings(settingsPath));
  EXPECT_EQ(scrollMode, kScrollLadder);
  EXPECT_EQ(scrollTimeMs, kScrollTimeDefaultMs);
  EXPECT_EQ(laneCoverTop, 0);
  EXPECT_EQ(laneCoverBottom, 0);
  struct Case {
    const char *lines;
    int32_t mode, time, top, bottom;
  } cases[] = {
      {"SCROLLMODE=2\nSCROLLTIME=750\nLANECOVER=300\nLANELIFT=120\n", 2, 750, 300, 120},
      {"SCROLLMODE=4\n", 4, kScrollTimeDefaultMs, 0, 0},
      // Outside their ranges: the defaults.
      {"SCROLLMODE=5\nSCROLLTIME=20\n", 0, kScrollTimeDefaultMs, 0, 0},
      {"SCROLLMODE=-1\nSCROLLTIME=999999\nLANECOVER=-4\nLANELIFT=5000\n", 0, kScrollTimeDefaultMs, 0, 0},
      {"LANECOVER=900\nLANELIFT=700\n", 0, kScrollTimeDefaultMs, 900, 700},
  };
  // Each value falls back on its own. A cover of 900 and a lift of 700 are both kept, so reading
  // does not limit one by the other.
  for (const Case &c : cases) {
    Put(std::string("[KVO]\n") + c.lines);
    ReadSettings(settingsPath);
    EXPECT_EQ(scrollMode, c.mode) << c.lines;
    EXPECT_EQ(scrollTimeMs, c.time) << c.lines;
    EXPECT_EQ(laneCoverTop, c.top) << c.lines;
    EXPECT_EQ(laneCoverBottom, c.bottom) << c.lines;
  }
  // Written and read back; set back to the defaults they are written again,
  // so the file does not keep the old values.
  Put("");
  ReadSettings(settingsPath);
  scrollMode = kScrollMainTempo;
  scrollTimeMs = 625;
  laneCoverTop = 250;
  WriteSettings();
  EXPECT_EQ(ReadProfileText("KVO", "LANELIFT", settingsPath, 64), "") << "a default never used is not written";
  ReadSettings(settingsPath);
  EXPECT_EQ(scrollMode, kScrollMainTempo);
  EXPECT_EQ(scrollTimeMs, 625);
  EXPECT_EQ(laneCoverTop, 250);
  ResetScrollSettings();
  WriteSettings();
  EXPECT_EQ(ReadProfileText("KVO", "SCROLLMODE", settingsPath, 64), "0");
  ReadSettings(settingsPath);
  EXPECT_EQ(scrollMode, kScrollLadder);
  EXPECT_EQ(scrollTimeMs, kScrollTimeDefaultMs);
  EXPECT_EQ(laneCoverTop, 0);
}

// A key is found by its section and name together: the message positions'
// "1" to "3" live under [POSITION], not [KVO].
TEST(SettingsKeys, FoundBySectionAndName) {
  // The addresses are compared, so the loop must bind by reference; a copy would never match. It
  // also shows that no two rows share section and name, as one lookup cannot return both.
  for (const SettingsKey &k : SettingsKeys()) EXPECT_EQ(FindSettingsKey(k.key, k.section), &k) << Where(k);
  ASSERT_NE(FindSettingsKey("1", "POSITION"), nullptr);
  EXPECT_EQ(FindSettingsKey("1"), nullptr);
  EXPECT_EQ(FindSettingsKey("SCROLLTIME", "POSITION"), nullptr);
  EXPECT_EQ(FindSettingsKey(""), nullptr);
}

// Speeds move along a fixed list and stop at its ends, 0.2 and 256. A speed not on the list, such
// as 3.3, becomes 0.5 when stepped up and stays as it is when stepped down.
TEST(StepSpeed, Ladder) {
  EXPECT_EQ(StepSpeed(1.0f, true), 1.2f);
  EXPECT_EQ(StepSpeed(1.0f, false), 0.7f);
  EXPECT_EQ(StepSpeed(256.0f, true), 256.0f);
  EXPECT_EQ(StepSpeed(0.2f, false), 0.2f);
  EXPECT_EQ(StepSpeed(3.3f, true), 0.5f);
  EXPECT_EQ(StepSpeed(3.3f, false), 3.3f);
  float s = 0.2f;
  // Starts at 1 because a list of kSpeedSteps speeds has one move fewer. Stepping back down after
  // each move must give exactly the speed before it, so no entry is skipped in either direction.
  for (int i = 1; i < kSpeedSteps; ++i) {
    float up = StepSpeed(s, true);
    EXPECT_GT(up, s);
    EXPECT_EQ(StepSpeed(up, false), s);
    s = up;
  }
  EXPECT_EQ(s, 256.0f);
}
