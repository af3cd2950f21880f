// The header scan fills every SongHeader field from a chart's commands and
// channel lines, and the 2116-byte record form keeps every field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "chart_test_util.h"

namespace {

SongHeader Scan(std::string_view text, std::string_view path = kTestChartPath) {
  ResetChartOptions();
  SongHeader h;
  ChartExtra extra;
  ScanHeaderBytes(path, text, h, &extra);
  return h;
}

TEST(HeaderScan, Defaults) {
  SongHeader h = Scan("");
  EXPECT_EQ(h.bpm, 130.0f);
  EXPECT_EQ(h.rank, 3);
  EXPECT_EQ(h.player, 1);
  EXPECT_EQ(h.playLevel, 0);
  EXPECT_EQ(h.total, 0);
  EXPECT_EQ(h.measureCount, 2);
  EXPECT_EQ(Text(h.title), "");
  EXPECT_EQ(Text(h.folder), "/nonexistent-kvo-test/");
  EXPECT_EQ(Text(h.filePath), kTestChartPath);
  EXPECT_EQ(Text(h.scorePath), "/nonexistent-kvo-test/song.KVS");
  ChartExtra extra;
  ScanHeaderBytes(kTestChartPath, "", h, &extra);
  EXPECT_EQ(extra.lnEndObject, kNoLnEndObject);
}

TEST(HeaderScan, RankAndPlayer) {
  struct Case {
    const char *text;
    int rank, player, twoSided;
  } cases[] = {
      {"#RANK 0\n", 1, 1, 0},
      {"#RANK 2\n", 3, 1, 0},
      {"#RANK EASY\n", 1, 1, 0},
      {"#RANK \n", 3, 1, 0},  // an empty value leaves the default
      {"#TITLE x\n", 3, 1, 0},
      {"#PLAYER 3\n", 3, 3, 1},
      {"#PLAYER 1\n", 3, 1, 0},
      {"#PLAYER 2\n#PLAYER 1\n", 3, 2, 1},  // two-sided once seen; 1 then becomes 2
      {"#player 4\n", 3, 4, 1},
  };
  for (const Case &c : cases) {
    SongHeader h = Scan(c.text);
    EXPECT_EQ(h.rank, c.rank) << c.text;
    EXPECT_EQ(h.player, c.player) << c.text;
    EXPECT_EQ(h.twoSided, c.twoSided) << c.text;
  }
}

TEST(HeaderScan, TextsNumbersAndExtra) {
  ResetChartOptions();
  SongHeader h;
  ChartExtra extra;
  ScanHeaderBytes(kTestChartPath,
                  "#GENRE Trance\n#TITLE First\n#ARTIST \x83\x65\x83\x58\x83\x67\n#BPM 155.5\n#PLAYLEVEL 7\n"
                  "#TOTAL 321\n#STAGEFILE stage.bmp\n#MIDIFILE m.mid\n#LNTYPE 2\n#LNTYPE 1\n#LNOBJ zz\n"
                  "#BACKBMP back.bmp\n#VIDEOFILE v.mpg\n#TITLE Second\n",
                  h, &extra);
  EXPECT_EQ(Text(h.genre), "Trance");
  EXPECT_EQ(Text(h.title), "Second");                     // the last of repeated commands wins
  EXPECT_EQ(Text(h.artist), "\x83\x65\x83\x58\x83\x67");  // bytes kept as they are
  EXPECT_EQ(h.bpm, 155.5f);
  EXPECT_EQ(h.playLevel, 7);
  EXPECT_EQ(h.total, 321);
  EXPECT_EQ(Text(h.stageFile), "stage.bmp");
  EXPECT_EQ(Text(h.midiFile), "m.mid");
  EXPECT_EQ(h.lnType, 2);  // the first #LNTYPE is kept
  EXPECT_EQ(extra.lnEndObject, 35 * 36 + 35);
  EXPECT_EQ(Text(extra.backPicture), "back.bmp");
  EXPECT_EQ(Text(extra.videoFile), "v.mpg");
}

TEST(HeaderScan, RandomBlocksTakeTheirFirstBranch) {
  SongHeader h = Scan("#RANDOM 2\n#IF 1\n#TITLE one\n#ENDIF\n#IF 2\n#TITLE two\n#ENDIF\n");
  EXPECT_EQ(Text(h.title), "one");
}

TEST(HeaderScan, ChannelMarks) {
  struct Case {
    const char *text;
    int sevenKey, layers, longNotes, measureCount;
  } cases[] = {
      {"#00159:01\n", 1, 0, 1, 3},
      {"#00018:01\n", 1, 0, 0, 2},
      {"#00011:01\n#00216:01\n", 0, 0, 0, 4},
      {"#00104:01\n", 0, 1, 0, 3},
      {"#00106:01\n#00107:01\n#00104:01\n", 0, 2, 0, 3},
      {"#99911:01\n", 0, 0, 0, 1001},
      {"#00111 0101\n", 0, 0, 0, 3},  // a space in place of the colon
      // Definitions are no channel lines: #WAV18 is no seven-key channel,
      // #WAV50 no long note, #BMP07 no upper picture layer.
      {"#WAV18 a.wav\n#WAV50 b.wav\n#BMP07 c.bmp\n", 0, 0, 0, 2},
      // A colon at the seventh byte makes a channel line of any first bytes.
      {"#XYZ18:01\n", 1, 0, 0, 2},
      {"#00118 01\n", 1, 0, 0, 3},
      // Channel 07 wins over 04 and 06 in either order.
      {"#00107:01\n#00204:01\n#00306:01\n", 0, 2, 0, 5},
      // The last line without a line feed, also at exactly seven bytes.
      {"#WAV01 a.wav\n#00259:01", 1, 0, 1, 4},
      {"#00350:", 0, 0, 1, 5},
  };
  for (const Case &c : cases) {
    SongHeader h = Scan(c.text);
    EXPECT_EQ(h.sevenKey, c.sevenKey) << c.text;
    EXPECT_EQ(h.pictureLayers, c.layers) << c.text;
    EXPECT_EQ(h.hasLongNotes, c.longNotes) << c.text;
    EXPECT_EQ(h.measureCount, c.measureCount) << c.text;
  }
}

TEST(HeaderScan, ScorePaths) {
  struct Case {
    const char *path, *score;
  } cases[] = {
      {"/songs/a/song.bme", "/songs/a/song.KVE"},
      {"/songs/a/song.BMS", "/songs/a/song.KVS"},
      {"/songs/a/song.Bml", "/songs/a/song.KVL"},
      {"/songs/a/song.txt", "/songs/a/song."},
      // No extension: the record must never be the chart file itself.
      {"/songs/a.b/song", "/songs/a.b/song."},
  };
  for (const Case &c : cases) EXPECT_EQ(Text(Scan("", c.path).scorePath), c.score) << c.path;

  ResetChartOptions();
  options.scoreFolder = 1;
  scoreFolder = "/game/SCORE_FILES/";
  SongHeader h;
  ScanHeaderBytes("/songs/a/song.bme", "", h, nullptr);
  EXPECT_EQ(Text(h.scorePath), "/game/SCORE_FILES/song.KVE");
  options.scoreFolder = 0;
}

TEST(HeaderScan, ReadsTheScoreRecordAndTheFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(KVO_BINARY_DIR) / "chart_test_scan";
  fs::create_directories(dir);
  std::ofstream(dir / "song.bme") << "#TITLE On disk\r\n#PLAYLEVEL 9\r\n#00111:01";
  std::ofstream(dir / "song.KVE") << "[INFO]\nPLAYCOUNT=12\n[SCORE]\n1=AAA 1000\n";
  ResetChartOptions();
  SongHeader h;
  ScanHeader((dir / "song.bme").string(), h, nullptr);
  EXPECT_EQ(Text(h.title), "On disk");
  EXPECT_EQ(h.playLevel, 9);
  EXPECT_EQ(h.playCount, 12);
  EXPECT_EQ(h.hasScore, 1);
  EXPECT_EQ(h.measureCount, 3);
  std::ofstream(dir / "song.KVE") << "[INFO]\nPLAYCOUNT=3\n";
  ScanHeader((dir / "song.bme").string(), h, nullptr);
  EXPECT_EQ(h.playCount, 3);
  EXPECT_EQ(h.hasScore, 0);
}

TEST(HeaderScan, UnreadableFileGivesLoadFailTitleCutToItsField) {
  ResetChartOptions();
  SongHeader h;
  ScanHeader("/nonexistent-kvo-test/missing.bms", h, nullptr);
  EXPECT_EQ(Text(h.title), "LOAD FAIL:/nonexistent-kvo-test/missing.bms");
  EXPECT_EQ(h.bpm, 130.0f);
  std::string longPath = "/nonexistent-kvo-test/" + std::string(400, 'x') + ".bms";
  ScanHeader(longPath, h, nullptr);
  EXPECT_EQ(Text(h.title).size(), 255u);
  EXPECT_EQ(Text(h.title).substr(0, 10), "LOAD FAIL:");
  // A folder opens but does not read.
  ScanHeader(KVO_BINARY_DIR, h, nullptr);
  EXPECT_EQ(Text(h.title), std::string("LOAD FAIL:") + KVO_BINARY_DIR);
  EXPECT_FALSE(LoadFile(KVO_BINARY_DIR));
}

TEST(HeaderScan, LongLinesAreReadWhole) {
  // The title line is 2000 characters; the line after it still counts.
  std::string text = "#TITLE " + std::string(1993, 'T') + "\n#PLAYLEVEL 7\n";
  SongHeader h = Scan(text);
  EXPECT_EQ(Text(h.title), std::string(255, 'T'));
  EXPECT_EQ(h.playLevel, 7);
}

TEST(SongHeaderRecord, FieldsSitAtTheirOffsets) {
  SongHeader h = Scan("#TITLE Song\n#BPM 150\n#PLAYLEVEL 12\n#RANK 1\n#TOTAL 300\n#00159:01\n");
  h.clearCount = 0x01020304;
  h.hasScore = 1;
  std::vector<uint8_t> rec(kSongHeaderBytes, 0xEE);
  WriteSongHeader(h, rec.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&rec[773])), "Song");
  EXPECT_EQ(rec[516], 1);
  float bpm;
  std::memcpy(&bpm, &rec[1288], 4);
  EXPECT_EQ(bpm, 150.0f);
  EXPECT_EQ(rec[1292], 12);
  EXPECT_EQ(rec[1296], 1);
  EXPECT_EQ(rec[1300], 2);
  EXPECT_EQ(rec[1304], 300 & 0xff);
  EXPECT_EQ(rec[1305], 300 >> 8);
  EXPECT_EQ(rec[1564], 1);
  EXPECT_EQ(rec[1828], 3);
  EXPECT_EQ(rec[1844], 1);
  EXPECT_EQ(rec[2112], 0x04);
  EXPECT_EQ(rec[2115], 0x01);
  EXPECT_EQ(rec[1285], 0);  // padding is zero
  EXPECT_EQ(rec[772], 0);   // end of the genre field
}

TEST(SongHeaderRecord, RoundTrip) {
  ResetChartOptions();
  SongHeader h;
  ChartExtra extra;
  ScanHeaderBytes(
      "/songs/\x82\xa0/song.bml",
      "#PLAYER 3\n#GENRE g\n#TITLE t\n#ARTIST a\n#BPM 173.25\n#PLAYLEVEL -3\n#RANK 3\n#TOTAL 777\n"
      "#STAGEFILE s.bmp\n#MIDIFILE m.mid\n#LNTYPE 1\n#00707:01\n#00158:01\n",
      h, &extra);
  h.playCount = 42;
  h.hasScore = 1;
  h.clearCount = 7;
  std::vector<uint8_t> rec(kSongHeaderBytes);
  WriteSongHeader(h, rec.data());
  SongHeader back;
  ReadSongHeader(rec.data(), back);
  std::vector<uint8_t> again(kSongHeaderBytes);
  WriteSongHeader(back, again.data());
  EXPECT_EQ(rec, again);
  EXPECT_EQ(Text(back.folder), "/songs/\x82\xa0/");
  EXPECT_EQ(Text(back.scorePath), "/songs/\x82\xa0/song.KVL");
  EXPECT_EQ(back.player, 3);
  EXPECT_EQ(back.bpm, 173.25f);
  EXPECT_EQ(back.playLevel, -3);
  EXPECT_EQ(back.rank, 4);
  EXPECT_EQ(back.total, 777);
  EXPECT_EQ(back.pictureLayers, 2);
  EXPECT_EQ(back.measureCount, 9);
  EXPECT_EQ(back.lnType, 1);
  EXPECT_EQ(back.twoSided, 1);
  EXPECT_EQ(back.playCount, 42);
  EXPECT_EQ(back.clearCount, 7);
  EXPECT_EQ(std::memcmp(&back.title, &h.title, sizeof h.title), 0);
}

TEST(SongHeaderRecord, ReaderTerminatesUnterminatedTexts) {
  std::vector<uint8_t> rec(kSongHeaderBytes, 'A');
  SongHeader h;
  ReadSongHeader(rec.data(), h);
  EXPECT_EQ(Text(h.folder).size(), 259u);
  EXPECT_EQ(Text(h.title).size(), 255u);
  EXPECT_EQ(Text(h.scorePath).size(), 259u);
}

}  // namespace
