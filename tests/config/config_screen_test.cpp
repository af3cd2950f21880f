// Every item of the first four configuration pages steps through its values in
// order and back to the first, shows each value's text, and reaches kvo.ini
// as its key alone when the screen is left; the sort codes follow their two
// cycles; the cursors and pages wrap; skins are listed from *.rsk files.
#include <utility>
#include <vector>

#include "config_fixture.h"
#include "library/song_select.h"

namespace configtest {
namespace {

struct ItemCase {
  int page, item;
  const char *name, *key;
  std::vector<std::pair<int, const char *>> values;  // stored value and its text, in SELECT order
  int iniFactor = 1;                                  // SCRATCH holds 2 x 1P + 2P
  int iniOffset = 0;                                  // LNTYPEDEFAULT holds the rule, 1 or 2
};

// The item list of the four pages, value by value.
const std::vector<ItemCase> kItems = {
    {0, 0, "GAME MODE", "GAMESTYLE", {{0, "5KEY"}, {1, "7KEY"}, {2, "AUTO SELECT"}}},
    {0, 1, "COMBO", "COMBOTYPE", {{0, "NONE"}, {1, "So"}, {2, "YeLL"}, {3, "YELL"}}},
    {0, 2, "LIST TYPE", "LISTTYPE", {{0, "KVO ENHANCED"}, {1, "CLASSIC"}}},
    // MUSIC SORT on the enhanced list (the default); the classic list's cycle
    // is GROUP SORT's.
    {0, 3, "MUSIC SORT", "MSORT",
     {{0, "NONE"}, {1, "NAME [+]"}, {2, "GENRE [+]"}, {3, "ARTIST [+]"}, {4, "TEMPO [+]"}, {7, "NAME [-]"},
      {8, "GENRE [-]"}, {9, "ARTIST [-]"}, {10, "TEMPO [-]"}}},
    {0, 4, "GROUP SORT", "ISORT",
     {{0, "NONE"}, {1, "NAME [+]"}, {2, "GENRE [+]"}, {3, "ARTIST [+]"}, {4, "TEMPO [+]"}, {5, "LEVEL [+]"},
      {7, "NAME [-]"}, {8, "GENRE [-]"}, {9, "ARTIST [-]"}, {10, "TEMPO [-]"}, {11, "LEVEL [-]"}}},
    {0, 5, "SCORE SAVE", "RANKING", {{0, "ON"}, {1, "OFF"}}},
    {0, 6, "BMS PREVIEW", "PREVIEW", {{0, "ON"}, {1, "OFF"}}},
    {1, 0, "BGA STYLE", "BGA",
     {{0, "NONE"}, {1, "STANDARD"}, {2, "FILL"}, {3, "FILL [WIDTH]"}, {4, "FILL [HEIGHT]"}, {5, "TILE"}}},
    {1, 1, "COMBO SIZE", "COMBOSIZE", {{0, "BIG"}, {1, "SMALL"}}},
    {1, 3, "HALF MODE", "HALF",
     {{0, "NO HALF"}, {1, "5KEY-HALF / 7KEY-SEPARATED"}, {2, "5KEY-SEPARATED / 7KEY-HALF"}, {3, "ALWAYS HALF"}}},
    {1, 4, "1P SCRATCH", "SCRATCH", {{0, "LEFT"}, {1, "RIGHT"}}, 2},
    {1, 5, "2P SCRATCH", "SCRATCH", {{0, "LEFT"}, {1, "RIGHT"}}, 1},
    {1, 6, "PANEL", "PANEL", {{0, "ON"}, {1, "OFF"}}},
    {1, 7, "BACKGROUND", "BACKGROUND", {{0, "NO USE"}, {1, "BGSKIN"}, {2, "TITLEBGA"}}},
    {1, 8, "DP POSITION", "DPSTYLE", {{0, "LEFT"}, {1, "CENTER"}}},
    {2, 0, "AUTO SCRATCH", "AUTOSCRATCH", {{0, "DISABLE"}, {1, "1P"}, {2, "2P"}, {3, "1P & 2P"}}},
    {2, 1, "GAUGE LEVEL", "GAUGELEVEL", {{0, "EASY"}, {1, "NORMAL"}, {2, "HARD"}, {3, "CRUEL"}, {4, "VERYEASY"}}},
    {2, 2, "CLEAR CHECK", "CLEARCHECK", {{0, "ENABLE"}, {1, "DISABLE"}}},
    {2, 3, "1P TO DP METHOD", "DPMETHOD", {{0, "DIVIDE"}, {1, "COPY"}, {2, "COPY & MIRROR"}}},
    {2, 4, "SURVIVAL", "SURVIVAL", {{0, "DISABLE"}, {1, "ENABLE"}}},
    {2, 5, "CLOCK", "CLOCK", {{0, "DISABLE"}, {1, "ENABLE"}}},
    {2, 6, "SCORE FILE", "SCOREFOLDER", {{0, "EACH FOLDER"}, {1, "SCORE_FILES FOLDER"}}},
    {2, 7, "LONG NOTE DEFAULT", "LNTYPEDEFAULT", {{0, "HEAD & TAIL"}, {1, "FILLED RUNS"}}, 1, 1},
    {3, 0, "SCREEN MODE", "FULLSCREEN", {{0, "WINDOW"}, {1, "FULLSCREEN"}}},
    {3, 1, "SCREEN DEPTH", "DEPTH", {{8, "256 COLOR"}, {16, "65536 COLOR"}}},
    {3, 2, "3D EFFECTS", "HWEFFECT", {{0, "DISABLE"}, {1, "ENABLE"}}},
    {3, 3, "VIDEOFILE BGA", "MOVIE", {{0, "HIGH QUALITY"}, {1, "NORMAL QUALITY"}, {2, "LOW QUALITY"}, {3, "DISABLE"}}},
    {3, 4, "SOUND QUALITY", "SOUND", {{0, "44Khz STEREO"}, {1, "44Khz MONO"}, {2, "22Khz STEREO"}, {3, "22Khz MONO"}}},
    {3, 5, "SCREEN BUFFERING", "BUFFER", {{0, "DOUBLE"}, {1, "TRIPLE"}}},
    {3, 6, "DRAWING METHOD", "FLIP",
     {{0, "VSYNC"}, {1, "VSYNC & WAITLESS"}, {2, "COPY"}, {3, "COPY & WAITLESS"}}},
};

class ItemTest : public ConfigTest, public ::testing::WithParamInterface<ItemCase> {};

std::string ItemText(int page, int item) { return ConfigValueText(configPages[page].items[item]); }

TEST_P(ItemTest, SelectStepsThroughEveryValueAndBack) {
  const ItemCase &c = GetParam();
  Enter();
  GoTo(c.page, c.item);
  ASSERT_STREQ(configPages[c.page].items[c.item].name, c.name);
  // Start wherever the defaults put it.
  size_t at = 0;
  while (at < c.values.size() && ItemText(c.page, c.item) != c.values[at].second) ++at;
  ASSERT_LT(at, c.values.size()) << "default text " << ItemText(c.page, c.item);
  for (size_t step = 1; step <= c.values.size(); ++step) {
    Press(kEnter);
    EXPECT_EQ(ItemText(c.page, c.item), c.values[(at + step) % c.values.size()].second) << "step " << step;
  }
  EXPECT_EQ(ConfigItemValue(configPages[c.page].items[c.item]), c.values[at].first) << "back where it started";
}

TEST_P(ItemTest, LeavingWritesTheNewValueAndNothingElse) {
  const ItemCase &c = GetParam();
  const std::string before = Settings();
  Enter();
  GoTo(c.page, c.item);
  const int other = std::string(c.key) == "SCRATCH" ? 2 * options.scratchRight1P + options.scratchRight2P -
                                                         c.iniFactor * ConfigItemValue(configPages[c.page].items[c.item])
                                                   : 0;
  Press(kEnter);
  const int stored = ConfigItemValue(configPages[c.page].items[c.item]);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_EQ(configState.phase, kConfigEnter);
  const std::string after = Settings();
  std::string line = std::string(c.key) + "=" + std::to_string(c.iniFactor * stored + other + c.iniOffset);
  const std::string changes = LineChanges(before, after);
  EXPECT_NE(changes.find("+" + line + ";"), std::string::npos) << changes;
  EXPECT_EQ(std::count(changes.begin(), changes.end(), ';'), 1) << changes;
}

INSTANTIATE_TEST_SUITE_P(AllPages, ItemTest, ::testing::ValuesIn(kItems), [](const auto &info) {
  std::string name = std::to_string(info.param.page) + "_" + info.param.name;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST_F(ConfigTest, PagesHoldTheirItemsInOrder) {
  // Every value item of the table above, plus the two screens and the skin.
  const std::vector<std::vector<std::string>> names = {
      {"GAME MODE", "COMBO", "LIST TYPE", "MUSIC SORT", "GROUP SORT", "SCORE SAVE", "BMS PREVIEW", "DEFINE KEYS"},
      {"BGA STYLE", "COMBO SIZE", "JUDGE POSITION", "HALF MODE", "1P SCRATCH", "2P SCRATCH", "PANEL", "BACKGROUND",
       "DP POSITION", "SKIN SET"},
      {"AUTO SCRATCH", "GAUGE LEVEL", "CLEAR CHECK", "1P TO DP METHOD", "SURVIVAL", "CLOCK", "SCORE FILE",
       "LONG NOTE DEFAULT"},
      {"SCREEN MODE", "SCREEN DEPTH", "3D EFFECTS", "VIDEOFILE BGA", "SOUND QUALITY", "SCREEN BUFFERING",
       "DRAWING METHOD"},
      {"JUDGE OFFSET", "DISPLAY OFFSET", "FAST/SLOW", "SCROLL MODE", "SCROLL TIME", "LANE COVER", "LANE LIFT",
       "JUDGE CALIBRATION", "DISPLAY CALIBRATION"}};
  const char *pageNames[kConfigPages] = {"GENERAL", "LAYOUT", "MISC.", "SYSTEM", "TIMING"};
  for (int p = 0; p < kConfigPages; ++p) {
    EXPECT_STREQ(configPages[p].name, pageNames[p]);
    ASSERT_EQ(configPages[p].count, static_cast<int>(names[p].size()));
    for (int i = 0; i < configPages[p].count; ++i) EXPECT_EQ(configPages[p].items[i].name, names[p][i]);
  }
  EXPECT_EQ(ItemText(0, 7), "");
  EXPECT_EQ(ItemText(1, 2), "");
}

TEST_F(ConfigTest, PagesAndCursorsWrapAndKeepTheirPlace) {
  Enter();
  Press(kLeft);
  EXPECT_EQ(configState.page, 4) << "TIMING, the last page";
  Press(kLeft);
  EXPECT_EQ(configState.page, 3);
  // The last item of SYSTEM goes to the first.
  for (int i = 0; i < 6; ++i) Press(kDown);
  EXPECT_EQ(configState.cursor[3], 6);
  Press(kDown);
  EXPECT_EQ(configState.cursor[3], 0);
  Press(kUp);
  EXPECT_EQ(configState.cursor[3], 6);
  Press(kRight);
  Press(kRight);
  EXPECT_EQ(configState.page, 0);
  Press(kUp);
  EXPECT_EQ(configState.cursor[0], 7);
  // Each page keeps its own cursor while the screen runs.
  Press(kLeft);
  Press(kLeft);
  EXPECT_EQ(configState.page, 3);
  EXPECT_EQ(configState.cursor[3], 6);
}

TEST_F(ConfigTest, MusicSortSkipsLevelOnTheEnhancedListAndContinuesFromTheStoredCode) {
  Enter();
  GoTo(0, 3);
  options.musicSort = 4;
  Press(kEnter);
  EXPECT_EQ(options.musicSort, 7) << "no LEVEL on the enhanced list";
  EXPECT_EQ(ItemText(0, 3), "NAME [-]");
  options.musicSort = 10;
  Press(kEnter);
  EXPECT_EQ(options.musicSort, 0);
  EXPECT_EQ(ItemText(0, 3), "NONE");
  // Switching to the classic list keeps the code; the next step goes on from it.
  options.musicSort = 4;
  Press(kUp);
  Press(kEnter);  // LIST TYPE -> CLASSIC
  EXPECT_EQ(options.listType, 1);
  EXPECT_EQ(options.musicSort, 4);
  Press(kDown);
  Press(kEnter);
  EXPECT_EQ(options.musicSort, 5);
  EXPECT_EQ(ItemText(0, 3), "LEVEL [+]");
  // Back on the enhanced list a stored LEVEL steps to NAME [-].
  Press(kUp);
  Press(kEnter);
  Press(kDown);
  Press(kEnter);
  EXPECT_EQ(options.musicSort, 7);
}

TEST_F(ConfigTest, SortCodesOutsideTheCyclesShowAndStepSafely) {
  EXPECT_EQ(SortCodeText(6), "NONE [-]");
  EXPECT_EQ(SortCodeText(12), "");
  EXPECT_EQ(SortCodeText(-3), "");
  EXPECT_EQ(NextSortCode(-3, true), 0);
  EXPECT_EQ(NextSortCode(6, false), 7);
  EXPECT_EQ(NextSortCode(11, false), 0);
  EXPECT_EQ(NextSortCode(100, true), 0);
  // A value the file gave that no text names shows nothing and steps to 0.
  options.bgaStyle = 9;
  Enter();
  GoTo(1, 0);
  EXPECT_EQ(ItemText(1, 0), "");
  Press(kEnter);
  EXPECT_EQ(options.bgaStyle, 0);
}

TEST_F(ConfigTest, SkinListComesFromRskFilesAndTheChosenSkinIsLoadedOnLeaving) {
  std::ofstream(folder / "blue.RSK") << "[GENERAL]\nSELECT_UNCLEAR_COLOR=0000FF\n";
  std::ofstream(folder / "zeta.rsk") << "[GENERAL]\n";
  std::filesystem::create_directories(folder / "dir.rsk");
  EXPECT_EQ(FindSkins(programFolder), (std::vector<std::string>{"blue.RSK", "default.rsk", "zeta.rsk"}));
  std::string setting = "DEFAULT.RSK";  // matched without letter case
  options.skin.fill('\0');
  std::copy(setting.begin(), setting.end(), options.skin.begin());
  Enter();
  GoTo(1, 9);
  EXPECT_EQ(ItemText(1, 9), "default.rsk");
  Press(kEnter);
  EXPECT_EQ(ItemText(1, 9), "zeta.rsk");
  Press(kEnter);
  EXPECT_EQ(ItemText(1, 9), "blue.RSK");
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_STREQ(options.skin.data(), "blue.RSK");
  EXPECT_EQ(HighlightColour(), 0xFF0000u) << "the new skin's colours are loaded";
  EXPECT_NE(Settings().find("SKIN=blue.RSK"), std::string::npos);
}

TEST_F(ConfigTest, NoSkinFileListsTheDefaultAlone) {
  std::filesystem::remove(folder / "default.rsk");
  EXPECT_EQ(FindSkins(programFolder), std::vector<std::string>{"default.rsk"});
  Enter();
  GoTo(1, 9);
  Press(kEnter);
  EXPECT_EQ(ItemText(1, 9), "default.rsk");
  const std::string before = Settings();
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_EQ(Settings(), before);
}

TEST_F(ConfigTest, ScoreFolderIsMadeOnLeavingOrTheOptionFallsBack) {
  Enter();
  GoTo(2, 6);
  Press(kEnter);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_TRUE(DirectoryExists(scoreFolder));
  EXPECT_EQ(options.scoreFolder, 1);
  // A file in the folder's place: the folder cannot be made.
  std::filesystem::remove_all(scoreFolder);
  std::ofstream(scoreFolder.substr(0, scoreFolder.size() - 1)) << "x";
  options.scoreFolder = 0;
  Frame();
  GoTo(2, 6);
  Press(kEnter);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_EQ(options.scoreFolder, 0);
  EXPECT_NE(Settings().find("SCOREFOLDER=0"), std::string::npos) << "the file agrees with the option";
}

// Leaving frees the song list only when LISTTYPE, MSORT or ISORT ended up
// different; a sort changed and changed back keeps it.
TEST_F(ConfigTest, SongListIsFreedOnlyWhenTheOrderChanged) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> selects;  // (page item, presses) on GENERAL
    bool freed;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {}, false},
      {"an item that is no sort", {{1, 1}}, false},
      {"MUSIC SORT changed", {{3, 1}}, true},
      {"MUSIC SORT round its whole cycle", {{3, 9}}, false},
      {"GROUP SORT changed", {{4, 1}}, true},
      {"LIST TYPE changed", {{2, 1}}, true},
      {"LIST TYPE changed and back", {{2, 2}}, false},
  };
  for (const Case &c : cases) {
    Enter();
    for (const auto &[item, presses] : c.selects) {
      while (configState.cursor[0] != item) Press(kDown);
      for (int i = 0; i < presses; ++i) Press(kEnter);
    }
    songList.assign(3, SongFolder{});
    songCount = 3;
    listValid = true;
    ASSERT_EQ(Press(kEscape), ConfigResult::Leave) << c.what;
    EXPECT_EQ(!listValid && songCount == 0, c.freed) << c.what;
    FreeSongList();
    ResetInputState();
    HeadlessResetInput();
  }
}

// A changed GAME MODE is the next play's key style; an unchanged one leaves
// the key style song select chose.
TEST_F(ConfigTest, GameModeBecomesTheKeyStyleWhenChanged) {
  options.gameStyle = 1;
  options.keyStyle = 0;
  Enter();
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_EQ(options.keyStyle, 0);
  Frame();
  Press(kEnter);  // GAME MODE 7KEY -> AUTO SELECT
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  EXPECT_EQ(options.keyStyle, 2);
}

TEST_F(ConfigTest, OpeningAgainStartsOnTheFirstPage) {
  Enter();
  GoTo(2, 3);
  ASSERT_EQ(Press(kEscape), ConfigResult::Leave);
  Frame();
  EXPECT_EQ(configState.page, 0);
  EXPECT_EQ(configState.cursor[2], 0);
}

}  // namespace
}  // namespace configtest
