// Course files on real files in a scratch folder: the chart list ends at the
// first missing FILEn, an empty TITLE lists the file name, a course with a
// chart that is gone is left out, the level follows the course formula,
// saving a shorter list removes the key after it, zero charts delete the
// file, and a typed title never names a file outside the course folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "course/course.h"
#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

// Each test works on real files in a scratch tree of its own: charts go to root/songs and courses
// to root/course. Chart returns the path a FILEn key needs, Write puts down a course file by hand,
// and Headers scans chart paths into the list that SaveCourse takes.
class CourseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders.
    root = fs::temp_directory_path() / ("kvo_course_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder of the same name, and its files would add to
    // the lists counted here.
    fs::remove_all(root);
    fs::create_directories(root / "course");
    // File names are appended to this string directly, so it must end in a slash.
    folder = (root / "course").string() + "/";
  }
  void TearDown() override { fs::remove_all(root); }
  // A chart of PLAYLEVEL `level` beside the course folder.
  std::string Chart(const std::string &name, int level) {
    const fs::path path = root / "songs" / name;
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of the statement, so the chart is complete on disk
    // before a scan reads it.
    std::ofstream(path) << "#PLAYER 1\n#TITLE " << name << "\n#PLAYLEVEL " << level << "\n#00111:01\n";
    return path.string();
  }
  void Write(const std::string &file, const std::string &text) { std::ofstream(folder + file) << text; }
  // The headers keep the order of the paths, which becomes the FILE1, FILE2... order of a saved
  // course.
  static std::vector<SongHeader> Headers(const std::vector<std::string> &paths) {
    std::vector<SongHeader> out(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) ScanHeader(paths[i], out[i], nullptr);
    return out;
  }
  fs::path root;
  std::string folder;
};

// Four files give two entries. GAP has no FILE3, so its FILE4 is never reached although that chart
// exists; EMPTY has no chart at all and GONE has lost its second.
TEST_F(CourseFiles, ReadingStopsAtTheFirstGapAndNamesUntitledCourses) {
  const std::string a = Chart("a.bme", 3), b = Chart("b.bme", 4), d = Chart("d.bme", 5);
  Write("GAP.RCR", "[DI-RUZAD]\nTITLE=With a gap\nFILE1=" + a + "\nFILE2=" + b + "\nFILE4=" + d + "\n");
  Write("NAMELESS.RCR", "[DI-RUZAD]\nTITLE=\nFILE1=" + a + "\n");
  Write("EMPTY.RCR", "[DI-RUZAD]\nTITLE=Nothing\n");
  Write("GONE.RCR", "[DI-RUZAD]\nTITLE=Gone\nFILE1=" + a + "\nFILE2=" + (root / "songs/deleted.bme").string() + "\n");
  std::vector<CourseEntry> list = LoadCourseFiles(folder);
  ASSERT_EQ(list.size(), 2u);
  // A folder is listed in no fixed order, so the entries are sorted before they are checked by
  // index.
  std::sort(list.begin(), list.end(), [](const CourseEntry &x, const CourseEntry &y) { return x.fileName < y.fileName; });
  EXPECT_EQ(list[0].fileName, "GAP.RCR");
  EXPECT_EQ(list[0].title, "With a gap");
  ASSERT_EQ(list[0].charts.size(), 2u);
  EXPECT_EQ(std::string(list[0].charts[1].filePath.data()), b);
  EXPECT_EQ(list[1].fileName, "NAMELESS.RCR");
  EXPECT_EQ(list[1].title, "NAMELESS");
}

// The sum is 1 plus each level less 1, divided by the chart count in whole numbers, plus a fifth
// of the count. For 5, 0, 5 that would be (1 + 4 - 1 + 4) / 3 = 2, so the 0 expected there shows
// that one chart of level 0 decides the result.
TEST_F(CourseFiles, LevelFollowsTheCourseFormula) {
  struct Case {
    std::vector<int> levels;
    int32_t want;
  } cases[] = {
      {{7, 8, 9}, 7},                                  // (1 + 6 + 7 + 8) / 3
      {std::vector<int>(10, 10), 11},                  // (1 + 90) / 10 + 10 / 5
      {{5, 0, 5}, 0},                                  // a chart of level 0
      {{1}, 1},
      {{1, 1, 1, 1, 1, 1}, 0},                         // 1 / 6 = 0, and no bonus on 0
  };
  for (const Case &c : cases) {
    std::vector<SongHeader> charts(c.levels.size());
    for (size_t i = 0; i < charts.size(); ++i) charts[i].playLevel = static_cast<int8_t>(c.levels[i]);
    EXPECT_EQ(CourseLevel(charts), c.want) << c.levels.size() << " charts";
  }
}

TEST_F(CourseFiles, SavingRewritesTheListKeepsTheRecordAndDeletesAnEmptyCourse) {
  const std::string a = Chart("a.bme", 1), b = Chart("b.bme", 2), c = Chart("c.bme", 3), d = Chart("d.bme", 4);
  ASSERT_TRUE(SaveCourse(folder, "Four", Headers({a, b, c, d})));
  const std::string path = folder + "Four.RCR";
  // A play count stands in for the record, which later saves of the same course must leave alone.
  ASSERT_TRUE(WriteProfileInt("INFO", "PLAYCOUNT", 7, path));
  const std::string fourId = ReadProfileText("INFO", "ALBUMID", path, 40);
  EXPECT_FALSE(fourId.empty());

  ASSERT_TRUE(SaveCourse(folder, "Four", Headers({c, a, b})));
  EXPECT_EQ(ReadProfileText("DI-RUZAD", "FILE1", path, 300), c);
  EXPECT_EQ(ReadProfileText("DI-RUZAD", "FILE3", path, 300), b);
  // A FILE4 left behind would follow FILE3 without a gap, and the old fourth chart would come back
  // on reading.
  EXPECT_EQ(ReadProfileText("DI-RUZAD", "FILE4", path, 300), "");
  EXPECT_EQ(ReadProfileInt("INFO", "PLAYCOUNT", path), 7);
  const std::string threeId = ReadProfileText("INFO", "ALBUMID", path, 40);
  EXPECT_NE(threeId, fourId);
  CourseEntry entry;
  ASSERT_TRUE(ReadCourseFile(folder, "Four.RCR", entry));
  EXPECT_EQ(entry.charts.size(), 3u);
  EXPECT_EQ(entry.title, "Four");

  // The id follows the order and the charts' contents.
  ASSERT_TRUE(SaveCourse(folder, "Four", Headers({a, c, b})));
  EXPECT_NE(ReadProfileText("INFO", "ALBUMID", path, 40), threeId);
  // Going back to the earlier order must give the earlier id, so the id cannot depend on how often
  // the course was saved.
  ASSERT_TRUE(SaveCourse(folder, "Four", Headers({c, a, b})));
  EXPECT_EQ(ReadProfileText("INFO", "ALBUMID", path, 40), threeId);
  // Path and order stay the same here; only the chart's contents change.
  std::ofstream(a, std::ios::app) << "#00211:01\n";
  ASSERT_TRUE(SaveCourse(folder, "Four", Headers({c, a, b})));
  EXPECT_NE(ReadProfileText("INFO", "ALBUMID", path, 40), threeId);

  ASSERT_TRUE(SaveCourse(folder, "Four", {}));
  EXPECT_FALSE(fs::exists(path));
  // Deleting a course that has no file counts as success too.
  EXPECT_TRUE(SaveCourse(folder, "Never saved", {}));
}

TEST_F(CourseFiles, ATypedTitleAlwaysNamesAFileInsideTheCourseFolder) {
  const std::string a = Chart("a.bme", 1);
  // The last but one literal is split because \x01f would be read as one hex escape.
  const std::vector<std::string> titles = {"../x", "a/b", ".hidden", "..", "c\\d", "e\x01" "f", ""};
  for (const std::string &title : titles) {
    ASSERT_TRUE(SaveCourse(folder, title, Headers({a}))) << title;
    const std::string name = CourseFileName(title);
    EXPECT_EQ(name.find('/'), std::string::npos) << title;
    EXPECT_NE(name[0], '.') << title;
    ASSERT_TRUE(fs::exists(folder + name)) << title;
    EXPECT_EQ(ReadProfileText("DI-RUZAD", "TITLE", folder + name, 60), title) << "TITLE keeps the title as typed";
  }
  // Nothing was written outside the course folder.
  size_t outside = 0;
  // "../x" taken literally would land in root and "a/b" in a folder below course; both would be
  // counted here.
  for (const auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().parent_path() != root / "course" && e.path().extension() != ".bme") ++outside;
  EXPECT_EQ(outside, 0u);
}

}  // namespace
