// The song list on real folders: built from the jukebox folder's cache when it
// is valid and by a disk scan otherwise, with the score counts, the sort
// orders, the flat list type, the new-folder marks and the special folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"
#include "settings/option_block.h"

namespace {

struct ChartSpec {
  std::string title, artist = "A", genre = "G";
  int level = 1;
  std::string bpm = "120";
};

std::string ChartText(const ChartSpec &c) {
  return "#PLAYER 1\n#GENRE " + c.genre + "\n#TITLE " + c.title + "\n#ARTIST " + c.artist + "\n#BPM " + c.bpm +
         "\n#PLAYLEVEL " + std::to_string(c.level) + "\n#00111:01\n";
}

class SongListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvo_songlist_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    programFolder = dir;
    scoreFolder = dir + "SCORE_FILES/";
    jb = dir + "jb/";
    options = OptionBlock{};
    FreeSongList();
    groupList = {jb, std::string(kAllJukebox)};
    groupCount = 2;
  }
  void TearDown() override {
    FreeSongList();
    songScanThreads = 0;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void Mkdirs(const std::string &path) {
    for (size_t i = dir.size(); i <= path.size(); ++i)
      if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
  void Put(const std::string &path, const std::string &text) {
    Mkdirs(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << text;
  }
  void PutChart(const std::string &path, const ChartSpec &c) { Put(path, ChartText(c)); }
  std::string Get(const std::string &path) {
    std::string s;
    ReadWholeFile(path, s);
    return s;
  }
  std::string Cache(const std::string &jukebox) { return jukebox + "bmsCache.rst"; }
  // The song folders of the list without the special folder.
  std::vector<const SongFolder *> Folders() {
    std::vector<const SongFolder *> out;
    for (int i = 0; i + 1 < songCount; ++i) out.push_back(&songList[static_cast<size_t>(i)]);
    return out;
  }
  const SongFolder *FolderAt(const std::string &path) {
    for (const SongFolder *f : Folders())
      if (f->path == path) return f;
    return nullptr;
  }
  static std::vector<std::string> Titles(const SongFolder &f) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < f.chartCount; ++i) out.emplace_back(f.charts[static_cast<size_t>(i)].title.data());
    return out;
  }
  std::string dir, jb;
};

TEST_F(SongListTest, ScanWritesTheCacheAndTheNextBuildReadsIt) {
  PutChart(jb + "song1/a.bms", {"Alpha"});
  PutChart(jb + "song1/b.BME", {"Beta", "Art", "Gen", 7, "150.5"});
  PutChart(jb + "song2/c.bml", {"Gamma"});
  Put(jb + "song2/readme.txt", "not a chart");
  Put(jb + "song3/kick.wav", "no chart in this folder");
  EXPECT_EQ(BuildSongList(false, jb), 3);
  EXPECT_TRUE(listValid);
  ASSERT_TRUE(FileExists(Cache(jb)));
  const SongFolder *s1 = FolderAt(jb + "song1/");
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->chartCount, 2);
  EXPECT_EQ(s1->isNew, 0);
  EXPECT_EQ(FolderAt(jb + "song3/"), nullptr);

  // A chart changed after the scan still shows what the cache holds.
  PutChart(jb + "song1/a.bms", {"Changed"});
  EXPECT_EQ(BuildSongList(false, jb), 3);
  s1 = FolderAt(jb + "song1/");
  ASSERT_NE(s1, nullptr);
  std::vector<std::string> titles = Titles(*s1);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta"}));
  for (const SongHeader &h : s1->charts) {
    if (std::string_view(h.title.data()) != "Beta") continue;
    EXPECT_EQ(std::string(h.filePath.data()), jb + "song1/b.BME");
    EXPECT_EQ(std::string(h.scorePath.data()), jb + "song1/b.KVE");
    EXPECT_STREQ(h.artist.data(), "Art");
    EXPECT_STREQ(h.genre.data(), "Gen");
    EXPECT_EQ(h.playLevel, 7);
    EXPECT_EQ(h.bpm, 150.5f);
    EXPECT_EQ(h.rank, 3);
    EXPECT_EQ(h.player, 1);
    EXPECT_STREQ(h.folder.data(), "");  // not kept in the cache
  }
  // A rescan reads the disk again.
  BuildSongList(true, jb);
  titles = Titles(*FolderAt(jb + "song1/"));
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Beta", "Changed"}));
}

TEST_F(SongListTest, SpecialFolderOfOneJukeboxAndOfAll) {
  PutChart(jb + "s/a.bms", {"A"});
  ASSERT_EQ(BuildSongList(false, jb), 2);
  const SongFolder &special = songList.back();
  EXPECT_EQ(special.path, "");
  EXPECT_EQ(special.chartCount, 2);
  ASSERT_EQ(special.charts.size(), 4u);
  EXPECT_STREQ(special.charts[0].filePath.data(), "*SCN");
  EXPECT_STREQ(special.charts[0].title.data(), "Refresh BMS/BME data");
  EXPECT_STREQ(special.charts[1].filePath.data(), "*RND");
  EXPECT_STREQ(special.charts[1].title.data(), "Random Selection");
  for (const SongHeader &h : special.charts) {
    EXPECT_EQ(h.player, 1);
    EXPECT_EQ(h.pictureLayers, 0);
  }
  ASSERT_EQ(BuildSongList(false, kAllJukebox), 2);
  EXPECT_EQ(songList.back().chartCount, 1);
  EXPECT_STREQ(songList.back().charts[0].filePath.data(), "*RND");
  EXPECT_STREQ(songList.back().charts[1].filePath.data(), "*SCN");
  FreeSongList();
  EXPECT_FALSE(listValid);
  EXPECT_EQ(songCount, 0);
  EXPECT_TRUE(songList.empty());
}

// Each case edits the cache a first build wrote and tells whether the next
// build takes it (the chart on disk was changed, so the title shows which).
TEST_F(SongListTest, WhichCachesAreAccepted) {
  struct Case {
    const char *name;
    bool accepted;
    void (*edit)(std::string &cache, const std::string &jukebox);
  };
  const Case cases[] = {
      {"unchanged", true, [](std::string &, const std::string &) {}},
      {"another tenth byte", true, [](std::string &c, const std::string &) { c[9] = 'Q'; }},
      {"another magic", false, [](std::string &c, const std::string &) { c[3] = 'X'; }},
      {"jukebox in another letter case", true,
       [](std::string &c, const std::string &j) {
         for (size_t i = 14; i < 14 + j.size(); ++i)
           if (c[i] >= 'a' && c[i] <= 'z') c[i] = static_cast<char>(c[i] - 'a' + 'A');
       }},
      {"ends early", false, [](std::string &c, const std::string &) { c.resize(c.size() - 3); }},
      {"title longer than its field", false,
       [](std::string &c, const std::string &j) {
         // The first chart's title length field: after the folder count, the
         // folder path, the chart count and the chart path.
         size_t at = 14 + j.size() + 4;
         uint32_t pathLen = static_cast<uint8_t>(c[at]);
         at += 4 + pathLen + 4;
         uint32_t chartLen = static_cast<uint8_t>(c[at]);
         at += 4 + chartLen;
         c[at] = '\x00';
         c[at + 1] = '\x01';  // 256 bytes
       }},
      {"folder count beyond the data", false,
       [](std::string &c, const std::string &j) { c[14 + j.size() + 3] = '\x10'; }},
      {"empty file", false, [](std::string &c, const std::string &) { c.clear(); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::system(("rm -rf '" + jb + "'").c_str());
    PutChart(jb + "s/a.bms", {"Cached"});
    BuildSongList(false, jb);
    std::string cache = Get(Cache(jb));
    ASSERT_GT(cache.size(), 14u);
    k.edit(cache, jb);
    Put(Cache(jb), cache);
    PutChart(jb + "s/a.bms", {"OnDisk"});
    ASSERT_EQ(BuildSongList(false, jb), 2);
    EXPECT_STREQ(songList[0].charts[0].title.data(), k.accepted ? "Cached" : "OnDisk");
    // A rejected cache is replaced by the scan's.
    SongCacheFile file;
    EXPECT_TRUE(ParseSongCache(Get(Cache(jb)), file, nullptr));
  }
}

TEST_F(SongListTest, CacheCopiedIntoAnotherJukeboxIsRejected) {
  std::string other = dir + "other/";
  PutChart(jb + "s/a.bms", {"FromA"});
  PutChart(other + "s/a.bms", {"FromB"});
  BuildSongList(false, jb);
  Put(Cache(other), Get(Cache(jb)));
  ASSERT_EQ(BuildSongList(false, other), 2);
  EXPECT_STREQ(songList[0].charts[0].title.data(), "FromB");
  EXPECT_EQ(songList[0].path, other + "s/");
}

TEST_F(SongListTest, SixHundredChartsListTheFirst512InListingOrder) {
  std::string song = jb + "big/";
  for (int i = 0; i < 600; ++i) PutChart(song + "c" + std::to_string(i) + ".bms", {"T" + std::to_string(i)});
  PutChart(jb + "odd/only.bmx", {"NotAChart"});
  PutChart(jb + "odd/image.bmp", {"NotAChart"});
  std::vector<std::string> expected;
  for (const DirEntry &e : ListDirectory(song, "*.*"))
    if (expected.size() < 512) expected.push_back(song + e.name);
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "scanned");
    ASSERT_EQ(BuildSongList(false, jb), 2);  // the .bmx folder is not listed
    ASSERT_EQ(songList[0].chartCount, 512);
    ASSERT_EQ(songList[0].charts.size(), 512u);
    for (size_t i = 0; i < 512; ++i) EXPECT_EQ(std::string(songList[0].charts[i].filePath.data()), expected[i]);
  }
}

TEST_F(SongListTest, CacheFolderOfMoreThan512ChartsEndsTheReading) {
  SongFolder small{0, jb + "a/", {}, 0, 1};
  small.charts.resize(1);
  small.charts[0] = SongHeader{};
  std::snprintf(small.charts[0].filePath.data(), 256, "%sa/x.bms", jb.c_str());
  std::snprintf(small.charts[0].title.data(), 256, "Kept");
  SongFolder big = small;
  big.path = jb + "b/";
  big.charts.assign(513, small.charts[0]);
  big.chartCount = 513;
  SongFolder last = small;
  last.path = jb + "c/";
  std::string bytes = SerializeSongCache(jb, {small, big, last});
  SongCacheFile file;
  ASSERT_TRUE(ParseSongCache(bytes, file, nullptr));
  EXPECT_FALSE(file.cut);
  ASSERT_EQ(file.folders.size(), 3u);
  EXPECT_EQ(file.folders[1].chartCount, 512);  // the writer keeps 512
  // A count of 513 (as another writer might leave) ends the reading there.
  std::string edited = bytes;
  std::string needle(jb + "b/");
  size_t at = edited.find(needle) + needle.size();
  edited[at] = '\x01';
  edited[at + 1] = '\x02';
  ASSERT_TRUE(ParseSongCache(edited, file, nullptr));
  EXPECT_TRUE(file.cut);
  ASSERT_EQ(file.folders.size(), 1u);
  EXPECT_EQ(file.folders[0].path, jb + "a/");
}

TEST_F(SongListTest, ScoreCountsFromTheRecordsAndClearCheck) {
  PutChart(jb + "s/played.bms", {"Played"});
  PutChart(jb + "s/cleared.bme", {"Cleared"});
  PutChart(jb + "s/none.bml", {"None"});
  Put(jb + "s/played.KVS", "[INFO]\nPLAYCOUNT=12\n[SCORE]\n1=AAAA:0001000:7..:10:...\n");
  Put(jb + "s/cleared.KVE", "[INFO]\nPLAYCOUNT=3\nCLEARCOUNT=2\n");
  auto check = [&](bool zero) {
    const SongFolder *f = FolderAt(jb + "s/");
    ASSERT_NE(f, nullptr);
    for (const SongHeader &h : f->charts) {
      std::string t = h.title.data();
      SCOPED_TRACE(t);
      int play = t == "Played" ? 12 : t == "Cleared" ? 3 : 0;
      int clear = t == "Cleared" ? 2 : 0;
      int has = t == "None" ? 0 : 1;
      EXPECT_EQ(h.playCount, zero ? 0 : play);
      EXPECT_EQ(h.clearCount, zero ? 0 : clear);
      EXPECT_EQ(h.hasScore, zero ? 0 : has);
    }
  };
  options.clearCheck = 1;
  BuildSongList(false, jb);  // scanned: counts shown even with CLEARCHECK
  check(false);
  BuildSongList(false, jb);  // cached: CLEARCHECK clears them
  check(true);
  options.clearCheck = 0;
  Put(jb + "s/none.KVL", "[INFO]\nPLAYCOUNT=0\n[SCORE]\n1=\n");  // an empty entry is no score
  BuildSongList(false, jb);
  check(false);
  // The records in the score folder with SCOREFOLDER.
  options.scoreFolder = 1;
  Put(scoreFolder + "played.KVS", "[INFO]\nPLAYCOUNT=99\n");
  BuildSongList(false, jb);
  for (const SongHeader &h : FolderAt(jb + "s/")->charts) {
    if (std::string_view(h.title.data()) != "Played") continue;
    EXPECT_EQ(std::string(h.scorePath.data()), scoreFolder + "played.KVS");
    EXPECT_EQ(h.playCount, 99);
    EXPECT_EQ(h.hasScore, 0);
  }
}

TEST_F(SongListTest, RescanMarksAddedFoldersNew) {
  PutChart(jb + "old1/a.bms", {"A"});
  PutChart(jb + "old2/a.bms", {"B"});
  BuildSongList(true, jb);  // a rescan of an empty list: nothing is new
  for (const SongFolder *f : Folders()) EXPECT_EQ(f->isNew, 0) << f->path;
  PutChart(jb + "added/a.bms", {"C"});
  std::rename((jb + "old2").c_str(), (jb + "OLD2").c_str());  // found again in another letter case
  BuildSongList(true, jb);
  ASSERT_EQ(songCount, 4);
  EXPECT_EQ(FolderAt(jb + "old1/")->isNew, 0);
  EXPECT_EQ(FolderAt(jb + "OLD2/")->isNew, 0);
  EXPECT_EQ(FolderAt(jb + "added/")->isNew, 1);
  // The cache keeps no marks: a build from it (a new visit) shows none.
  BuildSongList(false, jb);
  for (const SongFolder *f : Folders()) EXPECT_EQ(f->isNew, 0) << f->path;
}

TEST_F(SongListTest, SortOrdersOfAllTwelveCodes) {
  // Title, genre and artist orders differ, so each key gives its own order.
  PutChart(jb + "s/1.bms", {"bravo", "Zed", "alpha", 0, "99.9"});
  PutChart(jb + "s/2.bms", {"Alpha", "yan", "Charlie", 12, "150"});
  PutChart(jb + "s/3.bms", {"charlie", "Xi", "Bravo", 3, "150.7"});
  PutChart(jb + "s/4.bms", {"delta", "wu", "delta", -2, "80"});
  struct Case {
    int code;
    std::vector<std::string> titles;  // empty: no order (compared as a set)
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {"Alpha", "bravo", "charlie", "delta"}},
      {2, {"bravo", "charlie", "Alpha", "delta"}},   // genre: alpha, Bravo, Charlie, delta
      {3, {"delta", "charlie", "Alpha", "bravo"}},   // artist: wu, Xi, yan, Zed
      {4, {"delta", "bravo", "Alpha", "charlie"}},   // 80, 99, 150, 150 (tempo truncated: equal)
      {5, {"charlie", "Alpha", "bravo", "delta"}},   // 3, 12, 0 as 999999, -2 as unsigned
      {6, {}},
      {7, {"delta", "charlie", "bravo", "Alpha"}},
      {8, {"delta", "Alpha", "charlie", "bravo"}},
      {9, {"bravo", "Alpha", "charlie", "delta"}},
      {10, {"Alpha", "charlie", "bravo", "delta"}},  // 150, 150, 99, 80
      {11, {"delta", "bravo", "Alpha", "charlie"}},
  };
  BuildSongList(false, jb);  // write the cache once
  for (bool cached : {false, true}) {
    for (const Case &k : cases) {
      SCOPED_TRACE((cached ? "cached, code " : "scanned, code ") + std::to_string(k.code));
      options.groupSort = static_cast<int8_t>(k.code);
      BuildSongList(!cached, jb);
      std::vector<std::string> got = Titles(songList[0]);
      if (k.titles.empty()) {
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
      } else if (k.code == 4 || k.code == 10) {
        // Equal tempos keep no particular order: compare the tempo keys.
        std::vector<int> bpms;
        for (const SongHeader &h : songList[0].charts) bpms.push_back(static_cast<int>(h.bpm));
        EXPECT_EQ(bpms, k.code == 4 ? (std::vector<int>{80, 99, 150, 150}) : (std::vector<int>{150, 150, 99, 80}));
      } else {
        EXPECT_EQ(got, k.titles);
      }
    }
  }
}

TEST_F(SongListTest, MusicSortOrdersFoldersByTheirFirstChart) {
  PutChart(jb + "f1/a.bms", {"Mid", "A", "G", 5});
  PutChart(jb + "f2/a.bms", {"Low", "A", "G", 1});
  PutChart(jb + "f3/a.bms", {"None", "A", "G", 0});
  PutChart(jb + "f3/b.bms", {"High", "A", "G", 9});
  options.groupSort = 5;  // f3 shows High first
  options.musicSort = 5;
  BuildSongList(false, jb);
  std::vector<std::string> firsts;
  for (const SongFolder *f : Folders()) firsts.emplace_back(f->charts[0].title.data());
  EXPECT_EQ(firsts, (std::vector<std::string>{"Low", "Mid", "High"}));
  options.musicSort = 7;
  BuildSongList(false, jb);
  firsts.clear();
  for (const SongFolder *f : Folders()) firsts.emplace_back(f->charts[0].title.data());
  EXPECT_EQ(firsts, (std::vector<std::string>{"Mid", "Low", "High"}));  // title descending
}

TEST_F(SongListTest, ClassicListTypeGivesEveryChartAFolder) {
  for (const char *f : {"one", "two"})
    for (const char *c : {"a", "b", "c"}) PutChart(jb + f + "/" + c + ".bms", {std::string(f) + c});
  BuildSongList(false, jb);  // cache of the folders
  options.listType = 1;
  options.musicSort = 1;
  for (bool rescan : {false, true}) {
    ASSERT_EQ(BuildSongList(rescan, jb), 7);
    std::vector<std::string> titles;
    for (const SongFolder *f : Folders()) {
      EXPECT_EQ(f->chartCount, 1);
      EXPECT_EQ(f->path, jb + std::string(f->charts[0].title.data(), 3) + "/");
      titles.emplace_back(f->charts[0].title.data());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"onea", "oneb", "onec", "twoa", "twob", "twoc"}));
  }
  // The cache written from a flat list (as song select does after a chart
  // failed to load) keeps one block per song folder.
  WriteSongCache(jb, songList);
  SongCacheFile file;
  ASSERT_TRUE(ParseSongCache(Get(Cache(jb)), file, nullptr));
  ASSERT_EQ(file.folders.size(), 2u);
  EXPECT_EQ(file.folders[0].chartCount + file.folders[1].chartCount, 6);
}

TEST_F(SongListTest, AllJukeboxIsBuiltFromTheCachesWithoutWritingOne) {
  std::string a = dir + "a/", b = dir + "b/", c = dir + "c/";
  groupList = {a, b, c, std::string(kAllJukebox)};
  PutChart(a + "s/x.bms", {"A-cached"});
  PutChart(b + "s/x.bms", {"B-cached"});
  BuildSongList(false, a);
  BuildSongList(false, b);
  std::string cacheA = Get(Cache(a));
  PutChart(a + "s/x.bms", {"A-disk"});
  PutChart(b + "s/x.bms", {"B-disk"});
  PutChart(c + "s/x.bms", {"C-disk"});  // no cache: scanned
  ASSERT_EQ(BuildSongList(false, kAllJukebox), 4);
  std::vector<std::string> titles;
  for (const SongFolder *f : Folders()) titles.emplace_back(f->charts[0].title.data());
  EXPECT_EQ(titles, (std::vector<std::string>{"A-cached", "B-cached", "C-disk"}));
  EXPECT_FALSE(FileExists(Cache(c)));
  EXPECT_EQ(Get(Cache(a)), cacheA);
  EXPECT_FALSE(FileExists(std::string(kAllJukebox) + "bmsCache.rst"));
  // With rescan every folder is read from disk, and still no cache is written.
  ASSERT_EQ(BuildSongList(true, kAllJukebox), 4);
  titles.clear();
  for (const SongFolder *f : Folders()) titles.emplace_back(f->charts[0].title.data());
  EXPECT_EQ(titles, (std::vector<std::string>{"A-disk", "B-disk", "C-disk"}));
  EXPECT_FALSE(FileExists(Cache(c)));
  EXPECT_EQ(Get(Cache(a)), cacheA);
}

TEST_F(SongListTest, CacheWrittenIsReadBackFieldByField) {
  std::vector<SongFolder> list(2);
  list[0].path = jb + "first/";
  list[1].path = jb + "second/";
  auto make = [&](const std::string &path, const char *title, int8_t level, int8_t rank, float bpm, int8_t player,
                  uint8_t seven, int32_t kind) {
    SongHeader h{};
    std::snprintf(h.filePath.data(), 256, "%s", path.c_str());
    std::snprintf(h.title.data(), 256, "%s", title);
    std::snprintf(h.artist.data(), 256, "art \x82\xa0");  // bytes as the chart has them
    std::snprintf(h.genre.data(), 256, "%s", std::string(255, 'g').c_str());
    h.playLevel = level;
    h.rank = rank;
    h.bpm = bpm;
    h.player = player;
    h.sevenKey = seven;
    h.pictureLayers = kind;
    h.playCount = 5;  // not stored
    return h;
  };
  list[0].charts = {make(jb + "first/a.bms", "\x93\xfa\x96\x7b", -3, 4, 155.25f, 3, 1, 2),
                    make(jb + "first/b.bme", "", 0, 1, 0.5f, 1, 0, 1)};
  list[0].chartCount = 2;
  list[1].charts = {make("?" + jb + "second/failed.bms", "LOAD FAIL", 1, 3, 130, 1, 0, 0),
                    make(jb + "second/c.bml", "Third", 99, 5, 1e9f, 2, 1, 0)};
  list[1].chartCount = 2;
  SongFolder special;
  special.charts.resize(4);
  std::snprintf(special.charts[0].filePath.data(), 256, "*SCN");
  special.chartCount = 2;
  list.push_back(special);
  std::string bytes = SerializeSongCache(jb, list);
  EXPECT_EQ(bytes.substr(0, 10), std::string("kvo_muzix\x1A", 10));
  SongCacheFile file;
  std::string error;
  ASSERT_TRUE(ParseSongCache(bytes, file, &error)) << error;
  EXPECT_EQ(file.jukebox, jb);
  EXPECT_FALSE(file.cut);
  ASSERT_EQ(file.folders.size(), 2u);
  const SongHeader *want[] = {&list[0].charts[0], &list[0].charts[1], &list[1].charts[1]};
  const SongHeader *got[] = {&file.folders[0].charts[0], &file.folders[0].charts[1], &file.folders[1].charts[0]};
  EXPECT_EQ(file.folders[1].chartCount, 1);  // the failed chart is left out
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(got[i]->filePath.data(), want[i]->filePath.data());
    EXPECT_STREQ(got[i]->title.data(), want[i]->title.data());
    EXPECT_STREQ(got[i]->artist.data(), want[i]->artist.data());
    EXPECT_STREQ(got[i]->genre.data(), want[i]->genre.data());
    EXPECT_EQ(got[i]->playLevel, want[i]->playLevel);
    EXPECT_EQ(got[i]->rank, want[i]->rank);
    EXPECT_EQ(got[i]->bpm, want[i]->bpm);
    EXPECT_EQ(got[i]->player, want[i]->player);
    EXPECT_EQ(got[i]->sevenKey, want[i]->sevenKey);
    EXPECT_EQ(got[i]->pictureLayers, want[i]->pictureLayers);
    EXPECT_EQ(got[i]->playCount, 0);
  }
  // Byte for byte: the same list gives the same file, and the read list writes it again.
  EXPECT_EQ(SerializeSongCache(jb, file.folders), bytes);
}

TEST_F(SongListTest, CacheReaderRejectsEveryCutAndNeverReadsPastTheData) {
  std::vector<SongFolder> list(1);
  list[0].path = jb + "s/";
  list[0].charts.resize(3);
  for (int i = 0; i < 3; ++i) std::snprintf(list[0].charts[static_cast<size_t>(i)].filePath.data(), 256, "%ss/%d.bms", jb.c_str(), i);
  list[0].chartCount = 3;
  std::string bytes = SerializeSongCache(jb, list);
  SongCacheFile file;
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A copy of exactly n bytes, so the sanitizer sees a read past them.
    std::string cut = bytes.substr(0, n);
    std::string error;
    EXPECT_FALSE(ParseSongCache(std::string_view(cut.data(), n), file, &error)) << n;
    EXPECT_NE(error.find("at byte"), std::string::npos) << n;
  }
  EXPECT_TRUE(ParseSongCache(bytes, file, nullptr));
  // Counts that would allocate far beyond the file.
  std::string huge = bytes;
  size_t countAt = 10 + 4 + jb.size();
  huge[countAt + 3] = '\x7f';
  EXPECT_FALSE(ParseSongCache(huge, file, nullptr));
  huge = bytes;
  size_t chartCountAt = countAt + 4 + 4 + list[0].path.size();
  huge[chartCountAt] = '\xff';
  huge[chartCountAt + 1] = '\x01';  // 511 charts in a few bytes
  EXPECT_FALSE(ParseSongCache(huge, file, nullptr));
  // A folder count of zero or below is a valid cache without folders.
  std::string none = bytes.substr(0, countAt) + std::string("\xff\xff\xff\xff", 4);
  EXPECT_TRUE(ParseSongCache(none, file, nullptr));
  EXPECT_TRUE(file.folders.empty());
}

TEST_F(SongListTest, RealLibraryNamesTextsLinksAndFailures) {
  // Letter case of folders and names, titles in three encodings kept as bytes.
  PutChart(jb + "SONG Upper/Chart.BMS", {"\x83\x65\x83\x58\x83\x67"});  // Shift-JIS
  PutChart(jb + "korean/k.bMe", {"\xc7\xd1\xb1\xdb"});                 // EUC-KR
  PutChart(jb + "utf8/u.bml", {"\xe6\x97\xa5\xe6\x9c\xac"});           // UTF-8
  // A chart that cannot be read: a link to nothing.
  Mkdirs(jb + "broken");
  ASSERT_EQ(symlink((dir + "missing.bms").c_str(), (jb + "broken/gone.bms").c_str()), 0);
  // A link to a song folder elsewhere is followed; a link back to the jukebox
  // folder itself and a second link to the same song list it once.
  PutChart(dir + "elsewhere/e.bms", {"Linked"});
  ASSERT_EQ(symlink((dir + "elsewhere").c_str(), (jb + "linked").c_str()), 0);
  ASSERT_EQ(symlink((dir + "elsewhere").c_str(), (jb + "linked2").c_str()), 0);
  ASSERT_EQ(symlink(jb.c_str(), (jb + "loop").c_str()), 0);
  PutChart(jb + "top.bms", {"InJukebox"});  // the jukebox folder is a song folder too
  // A folder link to nothing is skipped, the rest listed.
  ASSERT_EQ(symlink((dir + "nowhere").c_str(), (jb + "dangling").c_str()), 0);
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "scanned");
    BuildSongList(false, jb);
    ASSERT_NE(FolderAt(jb + "SONG Upper/"), nullptr);
    EXPECT_STREQ(FolderAt(jb + "SONG Upper/")->charts[0].title.data(), "\x83\x65\x83\x58\x83\x67");
    EXPECT_STREQ(FolderAt(jb + "korean/")->charts[0].title.data(), "\xc7\xd1\xb1\xdb");
    EXPECT_STREQ(FolderAt(jb + "utf8/")->charts[0].title.data(), "\xe6\x97\xa5\xe6\x9c\xac");
    ASSERT_NE(FolderAt(jb + "broken/"), nullptr);
    EXPECT_EQ(std::string(FolderAt(jb + "broken/")->charts[0].title.data()), "LOAD FAIL:" + jb + "broken/gone.bms");
    EXPECT_NE(FolderAt(jb), nullptr);
    EXPECT_NE((FolderAt(jb + "linked/") != nullptr) + (FolderAt(jb + "linked2/") != nullptr), 0);
    EXPECT_EQ((FolderAt(jb + "linked/") != nullptr) + (FolderAt(jb + "linked2/") != nullptr), 1);
    EXPECT_EQ(FolderAt(jb + "loop/"), nullptr);
    EXPECT_EQ(songCount, 7);  // jukebox, three texts, broken, one link, special
  }
}

TEST_F(SongListTest, TitlesLoseTheirSurroundingBlanks) {
  Put(jb + "s/a.bms", "#TITLE    BY MY SIDE  \r\n#ARTIST \t Someone\t\n#GENRE  Trance \n");
  PutChart(jb + "s/b.bms", {"Another"});
  options.groupSort = 1;
  for (int pass = 0; pass < 2; ++pass) {
    BuildSongList(false, jb);
    EXPECT_EQ(Titles(songList[0]), (std::vector<std::string>{"Another", "BY MY SIDE"}));
    const SongHeader &h = songList[0].charts[1];
    EXPECT_STREQ(h.artist.data(), "Someone");
    EXPECT_STREQ(h.genre.data(), "Trance");
  }
  EXPECT_NE(Get(Cache(jb)).find(std::string("\x0a\0\0\0BY MY SIDE", 14)), std::string::npos);
}

TEST_F(SongListTest, ThreadedScanListsTheSameAsOneThread) {
  for (int f = 0; f < 12; ++f)
    for (int c = 0; c < 20; ++c)
      PutChart(jb + "f" + std::to_string(f) + "/c" + std::to_string(c) + ".bms",
               {"t" + std::to_string(f * 100 + c), "a", "g", c % 7});
  songScanThreads = 1;
  BuildSongList(true, jb);
  std::string one = Get(Cache(jb));
  std::vector<SongFolder> first = songList;
  songScanThreads = 6;
  BuildSongList(true, jb);
  EXPECT_EQ(Get(Cache(jb)), one);
  ASSERT_EQ(songList.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(songList[i].chartCount, first[i].chartCount);
    for (int32_t c = 0; c < first[i].chartCount; ++c) {
      uint8_t a[kSongHeaderBytes], b[kSongHeaderBytes];
      WriteSongHeader(songList[i].charts[static_cast<size_t>(c)], a);
      WriteSongHeader(first[i].charts[static_cast<size_t>(c)], b);
      EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << i << " " << c;
    }
  }
}

TEST_F(SongListTest, KilledCacheWriterLeavesTheOldOrTheNewCacheWhole) {
  PutChart(jb + "s/a.bms", {"Old"});
  BuildSongList(false, jb);
  const std::string before = Get(Cache(jb));
  // A list big enough that writing it takes a while: long texts in many folders.
  std::vector<SongFolder> big(60);
  for (size_t f = 0; f < big.size(); ++f) {
    big[f].path = jb + "f" + std::to_string(f) + "/";
    big[f].charts.resize(512);
    big[f].chartCount = 512;
    for (SongHeader &h : big[f].charts) {
      std::snprintf(h.filePath.data(), 256, "%s%s.bms", big[f].path.c_str(), std::string(200, 'p').c_str());
      std::memset(h.title.data(), 't', 255);
      std::memset(h.artist.data(), 'a', 255);
      std::memset(h.genre.data(), 'g', 255);
    }
  }
  const std::string after = SerializeSongCache(jb, big);
  int killedEarly = 0;
  for (int trial = 0; trial < 6; ++trial) {
    Put(Cache(jb), before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteSongCache(jb, big);
      _exit(0);
    }
    // Kill once the temporary file has grown past a share of the new cache
    // that differs per trial.
    const off_t at = static_cast<off_t>(after.size() / 8 * static_cast<size_t>(trial + 1));
    for (int i = 0; i < 40000; ++i) {
      bool grown = false;
      for (const DirEntry &e : ListDirectory(jb, std::string(kTempPrefix) + "*")) {
        struct stat st;
        if (stat((jb + e.name).c_str(), &st) == 0 && st.st_size >= at) grown = true;
      }
      if (grown) break;
      int status;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        break;
      }
      usleep(200);
    }
    if (child > 0) {
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      if (WIFSIGNALED(status)) ++killedEarly;
    }
    std::string now = Get(Cache(jb));
    EXPECT_TRUE(now == before || now == after) << "trial " << trial << ": " << now.size() << " bytes";
    SongCacheFile file;
    EXPECT_TRUE(ParseSongCache(now, file, nullptr)) << trial;
    for (const DirEntry &e : ListDirectory(jb, std::string(kTempPrefix) + "*")) unlink((jb + e.name).c_str());
  }
  EXPECT_GT(killedEarly, 0) << "every writer finished before it could be killed";
}

}  // namespace

namespace {

// The fuzz target's seeds are caches kvo wrote: each stays valid, and writing
// what was read gives the same bytes.
TEST(SongCacheSeeds, ReadAndWriteBackUnchanged) {
  int seen = 0;
  for (const DirEntry &e : ListDirectory(KVO_SOURCE_DIR "/fuzz/song_cache/corpus/", "*.rst")) {
    SCOPED_TRACE(e.name);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(KVO_SOURCE_DIR "/fuzz/song_cache/corpus/" + e.name, bytes));
    SongCacheFile file;
    std::string error;
    ASSERT_TRUE(ParseSongCache(bytes, file, &error)) << error;
    EXPECT_EQ(SerializeSongCache(file.jukebox, file.folders), bytes);
    ++seen;
  }
  EXPECT_GE(seen, 3);
}

}  // namespace
