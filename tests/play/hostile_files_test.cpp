// Files that players exchange (song folders, caches, course files) may be
// made to harm: a link where a record or replay goes is replaced, never
// written through; a record or replay of a long chart name is written; a
// cache or a course naming files outside the library is not believed. Each
// shape runs in a child under time and memory limits.
#include <sys/stat.h>
#include <unistd.h>

#include "course/course.h"
#include "library/library.h"
#include "library/song_list.h"
#include "limited_child.h"
#include "platform/files.h"
#include "play_harness.h"
#include "records/records.h"
#include "replay/replay.h"

namespace {

using playtest::PlayHarness;
using playtest::RunLimited;

std::string ReadAll(const std::string &path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : std::string("<unreadable>");
}

bool IsRegular(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The library root/jb/song/ and a folder outside every root.
class HostileFiles : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    root = dir + "root/";
    jukebox = root + "jb/";
    song = jukebox + "song/";
    outside = dir + "outside/";
    std::filesystem::create_directories(song);
    std::filesystem::create_directories(outside);
    SetLibraryRoots({dir + "program/", root});
    (void)TakeWriteFailure();
  }
  void TearDown() override {
    SetLibraryRoots({});
    playModifiers.bytes[kReplayModeByte] = kReplayNormal;
    PlayHarness::TearDown();
  }
  // Plays the chart at `path` in record mode with a few presses, then saves
  // its record and its replay in `slot` as the game does after a play.
  // 0 when the play reached its end. `sound` false: a chart without key
  // sounds (whose loading would stop at a failure for a key press).
  int PlayRecorded(const std::string &path, int slot = 0, bool sound = true) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (sound) playtest::WriteSquareWave(folder + "a.wav", 20, 1000);
    std::ofstream(path, std::ios::binary) << "#PLAYER 1\n#BPM 240\n"
                                          << (sound ? "#WAV01 a.wav\n" : "") << "#00111:01010101\n";
    playModifiers.bytes[kReplayModeByte] = kReplayRecord;
    if (chart) FreeChart(chart);
    chart = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    if (!chart) return 1;
    SetupSinglePlay(chart);
    Start(kStatePlay);
    // Frames of 10 ms, a press of lane 1 every quarter second.
    const uint32_t began = HeadlessClockNow();
    for (int n = 0; Playing() && HeadlessClockNow() - began < static_cast<uint32_t>(chart->lengthMs) + 20000; ++n) {
      if (n % 25 == 0) Down(1);
      if (n % 25 == 2) Up(1);
      HeadlessAdvanceClock(10);
      SyncWallClock();
      RunPlayFrame(stage, chart);
      HeadlessPullSound(playtest::kFramesPerMs * 10);
    }
    if (Playing()) return 2;
    SaveChartRecord(playStats, chart);
    WriteSingleReplay(slot, chart, playStats, runningPlay.judgeOffsetMs);
    return 0;
  }
  std::string root, jukebox, song, outside;
};

// A record and a replay that are links to a file outside: the play replaces
// both names with files of their own and the linked file keeps its bytes. A
// song folder that is a link to a folder outside gets nothing written there;
// the failures are said.
TEST_F(HostileFiles, LinksWhereRecordsGoAreReplacedNotFollowed) {
  std::ofstream(outside + "victim.txt") << "precious\n";
  ASSERT_EQ(symlink((outside + "victim.txt").c_str(), (song + "chart.KVE").c_str()), 0);
  ASSERT_EQ(symlink((outside + "victim.txt").c_str(), (song + "chart.RRE").c_str()), 0);
  EXPECT_CHILD_OK(RunLimited(120, size_t{1} << 30, [&] {
    if (const int r = PlayRecorded(song + "chart.bme")) return r;
    return TakeWriteFailure().empty() ? 0 : 3;
  }));
  EXPECT_EQ(ReadAll(outside + "victim.txt"), "precious\n");
  ASSERT_TRUE(IsRegular(song + "chart.KVE"));
  ASSERT_TRUE(IsRegular(song + "chart.RRE"));
  RecordSummary summary;
  ASSERT_TRUE(ReadRecordSummary(song + "chart.KVE", summary));
  EXPECT_EQ(summary.playCount, 1);
  EXPECT_GT(ReadAll(song + "chart.RRE").size(), 16u);

  std::filesystem::create_directories(outside + "away");
  ASSERT_EQ(symlink((outside + "away").c_str(), (jukebox + "away").c_str()), 0);
  EXPECT_CHILD_OK(RunLimited(120, size_t{1} << 30, [&] {
    if (const int r = PlayRecorded(jukebox + "away/chart.bme", 0, false)) return r;
    return TakeWriteFailure().find("outside the library") != std::string::npos ? 0 : 3;
  }));
  EXPECT_FALSE(FileExists(outside + "away/chart.KVE"));
  EXPECT_FALSE(FileExists(outside + "away/chart.RRE"));
}

// A chart name of 240 bytes (78 three-byte characters) gets its record and
// its replay in slot 3 ("[3]" makes 243 bytes), with no temporary file left.
// The chart's header keeps paths of up to 255 bytes: one deeper than that
// gets no record or replay under a name cut short (another file's), and
// says so.
TEST_F(HostileFiles, LongChartNamesGetTheirRecordAndReplay) {
  std::string stem;
  for (int i = 0; i < 78; ++i) stem += "\xE3\x81\x82";  // U+3042
  stem += "xx";
  ASSERT_EQ((stem + ".bme").size(), 240u);
  const std::string near = "/tmp/k" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(near);
  std::filesystem::create_directories(near);
  SetLibraryRoots({dir + "program/", root, near});
  EXPECT_CHILD_OK(RunLimited(120, size_t{1} << 30, [&] {
    if (const int r = PlayRecorded(near + stem + ".bme", 3)) return r;
    return TakeWriteFailure().empty() ? 0 : 3;
  }));
  RecordSummary summary;
  EXPECT_TRUE(ReadRecordSummary(near + stem + ".KVE", summary));
  EXPECT_EQ(summary.playCount, 1);
  EXPECT_TRUE(IsRegular(near + stem + "[3].RRE"));
  EXPECT_TRUE(ListDirectory(near, "*.tmp*").empty());
  std::filesystem::remove_all(near);

  ASSERT_GT((song + stem).size(), 255u);
  EXPECT_CHILD_OK(RunLimited(120, size_t{1} << 30, [&] {
    if (const int r = PlayRecorded(song + stem + ".bme", 3)) return r;
    return TakeWriteFailure().find("path too long") != std::string::npos ? 0 : 3;
  }));
  std::vector<std::string> names;
  for (const DirEntry &e : ListDirectory(song, "*")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.wav", stem + ".bme"})) << "nothing under a cut name";
}

// A cache edited to name folders outside its jukebox (directly, climbing
// with "..", or a chart of a folder outside) is not used: the jukebox is
// scanned again, and the cache written anew names only its own folders.
TEST_F(HostileFiles, EditedCacheNamingOutsideFoldersIsRebuilt) {
  std::ofstream(song + "mine.bme") << "#TITLE mine\n#00111:01\n";
  std::filesystem::create_directories(outside + "evil");
  std::ofstream(outside + "evil/x.bme") << "#TITLE evil\n#00111:01\n";
  auto folderOf = [](const std::string &path, const std::string &chartPath) {
    SongFolder f;
    f.path = path;
    f.charts.resize(1);
    ScanHeader(chartPath, f.charts[0], nullptr);
    std::snprintf(f.charts[0].filePath.data(), f.charts[0].filePath.size(), "%s", chartPath.c_str());
    f.chartCount = 1;
    return f;
  };
  const struct {
    const char *what;
    std::string folder, chart;
  } cases[] = {
      {"a folder outside", outside + "evil/", outside + "evil/x.bme"},
      {"climbing out", jukebox + "../../outside/evil/", jukebox + "../../outside/evil/x.bme"},
      {"the jukebox itself", jukebox, jukebox + "x.bme"},
      {"a chart outside its folder", song, outside + "evil/x.bme"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(jukebox + std::string(kSongCacheName),
                                SerializeSongCache(jukebox, {folderOf(c.folder, c.chart)})));
    EXPECT_CHILD_OK(RunLimited(60, size_t{1} << 30, [&] {
      FreeSongList();
      BuildSongList(false, jukebox);
      if (songList.size() != 2) return 1;  // the song and the special folder
      if (songList[0].path != song) return 2;
      std::string bytes;
      SongCacheFile cache;
      if (!ReadWholeFile(jukebox + std::string(kSongCacheName), bytes) || !ParseSongCache(bytes, cache, nullptr))
        return 3;
      return cache.folders.size() == 1 && cache.folders[0].path == song ? 0 : 4;
    }));
  }
}

// Course entries are confined as a chart's files are: a course naming a file
// of the machine, climbing out with "..", or a link out of the library is
// left out; a course of the library's charts is listed.
TEST_F(HostileFiles, CoursesNamingFilesOutsideAreRefused) {
  const std::string courses = dir + "program/course/";
  std::filesystem::create_directories(courses);
  std::ofstream(song + "mine.bme") << "#TITLE mine\n#00111:01\n";
  std::ofstream(outside + "x.bme") << "#TITLE outside\n#00111:01\n";
  ASSERT_EQ(symlink((outside + "x.bme").c_str(), (song + "link.bme").c_str()), 0);
  const struct {
    const char *file, *entry;
  } cases[] = {
      {"PASSWD.RCR", "/etc/passwd"},
      {"HOSTNAME.RCR", "../../../etc/hostname"},
      {"CLIMB.RCR", "/../etc/hostname"},
      {"OUTSIDE.RCR", nullptr},
      {"LINK.RCR", nullptr},
      {"GOOD.RCR", nullptr},
  };
  for (const auto &c : cases) {
    std::string entry = c.entry ? c.entry : "";
    if (std::string(c.file) == "OUTSIDE.RCR") entry = song + "../../../outside/x.bme";
    if (std::string(c.file) == "LINK.RCR") entry = song + "link.bme";
    if (std::string(c.file) == "GOOD.RCR") entry = song + "mine.bme";
    std::ofstream(courses + c.file) << "[DI-RUZAD]\nTITLE=" << c.file << "\nFILE1=" << song << "mine.bme\nFILE2="
                                    << entry << "\n";
  }
  EXPECT_CHILD_OK(RunLimited(60, size_t{1} << 30, [&] {
    const std::vector<CourseEntry> list = LoadCourseFiles(courses);
    return list.size() == 1 && list[0].fileName == "GOOD.RCR" ? 0 : 1;
  }));
}

// A new album whose file name another album has ("a/b" when "a_b.RCR"
// exists, or the same title twice) is refused and the other kept byte for
// byte; a long title is cut on a character boundary.
TEST_F(HostileFiles, ANewAlbumNeverReplacesAnother) {
  const std::string courses = dir + "program/course/";
  std::filesystem::create_directories(courses);
  std::ofstream(song + "mine.bme") << "#TITLE mine\n#00111:01\n";
  std::vector<SongHeader> charts(1);
  ScanHeader(song + "mine.bme", charts[0], nullptr);
  ASSERT_TRUE(SaveCourse(courses, "a_b", charts));
  const std::string kept = ReadAll(courses + "a_b.RCR");
  EXPECT_TRUE(CourseNameTaken(courses, "a/b"));
  EXPECT_FALSE(CourseNameTaken(courses, "ab"));
  std::string why;
  EXPECT_FALSE(SaveNewCourse(courses, "a/b", charts, &why));
  EXPECT_EQ(why, "the name is taken");
  EXPECT_EQ(ReadAll(courses + "a_b.RCR"), kept);
  ASSERT_TRUE(SaveNewCourse(courses, "twice", charts));
  const std::string first = ReadAll(courses + "twice.RCR");
  EXPECT_FALSE(SaveNewCourse(courses, "twice", {}, &why)) << "an empty album deletes nothing";
  EXPECT_FALSE(SaveNewCourse(courses, "twice", charts, &why));
  EXPECT_EQ(ReadAll(courses + "twice.RCR"), first);

  std::string title;
  for (int i = 0; i < 100; ++i) title += "\xE3\x81\x82";  // 300 bytes
  const std::string name = CourseFileName(title);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ((name.size() - 4) % 3, 0u) << "cut inside a character";
  EXPECT_TRUE(SaveNewCourse(courses, title, charts));
  EXPECT_TRUE(FileExists(courses + name));
}

}  // namespace
