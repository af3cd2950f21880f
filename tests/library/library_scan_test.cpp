// A jukebox folder is a folder one level below a root (or the root itself)
// whose sub-folders hold chart files; the scan lists them sorted without
// letter case, then "ALL JUKEBOX ", and stays within its limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "app/app_state.h"
#include "library/library.h"

namespace {

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvo_library_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    programFolder = dir + "game/";
    settingsPath = programFolder + "kvo.ini";
    Mkdirs("game");
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Makes every folder of a relative path.
  void Mkdirs(const std::string &rel) {
    for (size_t i = 0; i <= rel.size(); ++i)
      if (i == rel.size() || rel[i] == '/') mkdir((dir + rel.substr(0, i)).c_str(), 0755);
  }
  void Put(const std::string &rel, const std::string &text = "#TITLE x\n") {
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos) Mkdirs(rel.substr(0, slash));
    std::ofstream(dir + rel) << text;
  }
  void Settings(const std::string &text) { std::ofstream(settingsPath) << text; }
  std::string dir;
};

}  // namespace

TEST_F(LibraryTest, SongFolderInProgramFolderMakesItAJukebox) {
  Put("game/song/a.bms");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupList, (std::vector<std::string>{programFolder, "ALL JUKEBOX "}));
  EXPECT_EQ(groupCount, 2);
  EXPECT_EQ(currentGroup, programFolder);
  EXPECT_EQ(currentGroupIndex, 0);
}

TEST_F(LibraryTest, ChartsLyingInTheRootOrTwoLevelsDownDoNotCount) {
  Put("game/a.bms");                  // directly in the program folder
  Put("game/jukebox/readme.txt");     // a folder without song folders
  Put("game/jukebox/song/kick.wav");  // a song folder without charts
  Put("game/deep/x/y/z.bms");         // charts below the song-folder level
  Mkdirs("game/jukebox/song/a.bms");  // a folder named like a chart
  EXPECT_FALSE(ScanLibrary());
  EXPECT_TRUE(groupList.empty());
  EXPECT_EQ(groupCount, 0);
}

TEST_F(LibraryTest, ChartExtensionsInAnyLetterCase) {
  Put("game/lower/song/a.bme");
  Put("game/upper/song/B.BML");
  Put("game/mixed/song/c.bMs");
  Put("game/other/song/d.bmp");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupList, (std::vector<std::string>{programFolder + "lower/", programFolder + "mixed/",
                                                 programFolder + "upper/", "ALL JUKEBOX "}));
}

TEST_F(LibraryTest, PathKeysUntilTheFirstGap) {
  Put("one/jb/song/a.bms");
  Put("two/jb/song/a.bms");
  Put("three/jb/song/a.bms");
  // "1" without a trailing separator and with '\', "2" missing, so "3" is never read.
  std::string one = dir + "ONE";
  for (char &c : one)
    if (c == '/') c = '\\';
  Settings("[PATH]\n1=" + one + "\n3=" + dir + "three/\n");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupList, (std::vector<std::string>{dir + "one/jb/", "ALL JUKEBOX "}));

  // A relative PATH value is taken from the program folder.
  Put("game/rel/jb/song/a.bme");
  Settings("[PATH]\n1=rel\\\n2=" + dir + "missing\n3=" + dir + "two\n");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupList, (std::vector<std::string>{dir + "game/rel/jb/", dir + "two/jb/", "ALL JUKEBOX "}));
}

TEST_F(LibraryTest, SortedWithoutLetterCaseAndCurrentIndexFollowsTheFirstFound) {
  Put("F/b/song/a.bms");
  Put("E/a/song/a.bms");
  Put("E/C/song/a.bms");
  Settings("[PATH]\n1=" + dir + "F/\n2=" + dir + "E/\n");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupList, (std::vector<std::string>{dir + "E/a/", dir + "E/C/", dir + "F/b/", "ALL JUKEBOX "}));
  EXPECT_EQ(currentGroup, dir + "F/b/");
  EXPECT_EQ(currentGroupIndex, 2);
  EXPECT_EQ(groupCount, 4);
}

TEST_F(LibraryTest, LimitsHold) {
  // More folders than the candidate list holds: the first 1024 candidates
  // (both roots and 1022 folders of the second) are tested, and all of them
  // are jukeboxes, which fills the list exactly.
  Put("game/song/a.bms");
  Put("many/song/a.bms");
  for (int i = 0; i < kMaxCandidates + 40; ++i) Put("many/j" + std::to_string(i) + "/s/a.bms", "");
  Settings("[PATH]\n1=" + dir + "many/\n");
  ASSERT_TRUE(ScanLibrary());
  EXPECT_EQ(groupCount, kMaxGroups + 1);
  EXPECT_EQ(groupList.back(), "ALL JUKEBOX ");
  EXPECT_EQ(currentGroup, programFolder);
  EXPECT_EQ(groupList[static_cast<size_t>(currentGroupIndex)], programFolder);
}

TEST(FolderDisplayName, LastName) {
  struct Case {
    const char *path, *name;
    int removed;
  } cases[] = {
      {"E:\\BMS\\Songs\\", "Songs", 2},   {"E:\\", "E:", 0}, {"/home/p/bms/", "bms", 3}, {"/", "", 0},
      {"ALL JUKEBOX ", "ALL JUKEBOX", 0}, {"", "", 0},
  };
  for (const Case &c : cases) {
    std::string name;
    EXPECT_EQ(FolderDisplayName(c.path, name), c.removed) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}
