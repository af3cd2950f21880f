// Hostile song folders: each shape runs the real loaders in a child process
// under a time limit (and a memory limit where the build has no address
// sanitizer, which reserves terabytes of address space; limited_child.h), so
// a loader that hangs or balloons fails the test instead of the machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "audio/audio.h"
#include "chart/record_summary.h"
#include "course/course.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"
#include "platform/profile_table.h"
#include "records/records.h"
#include "replay/replay.h"
#include "platform/load_budget.h"
#include "platform/video_decode.h"
#include "play/screen_draw.h"
#include "limited_child.h"
#include "play_harness.h"

namespace {

using playtest::ChildRun;
using playtest::PlayHarness;
using playtest::RunLimited;

void PutBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v & 0xffff)) + Le16(static_cast<uint16_t>(v >> 16)); }

// An RLE4 bitmap of `side` x `side` pixels whose data is one end-of-bitmap
// mark: 120 bytes on disk, side * side * 4 bytes once decoded.
std::string RleBomb(uint32_t side) {
  std::string info = Le32(40) + Le32(side) + Le32(side) + Le16(1) + Le16(4) + Le32(2) + Le32(2) + Le32(2835) +
                     Le32(2835) + Le32(16) + Le32(0);
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += Le32(static_cast<uint32_t>(i * 0x111111));
  const std::string data("\x00\x01", 2);
  const uint32_t offset = 14 + 40 + 64;
  return "BM" + Le32(offset + 2) + Le32(0) + Le32(offset) + info + palette + data;
}

// A WAVE file the framework has to read (MS ADPCM, which kvo's own reader
// leaves to it) whose LIST chunk claims 2 GB of text.
std::string ListClaimWave() {
  std::string fmt = Le16(2) + Le16(1) + Le32(22050) + Le32(11155) + Le16(512) + Le16(4) + Le16(32) + Le16(1012) +
                    Le16(7);
  const int16_t coef[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
  for (int16_t c : coef) fmt += Le16(static_cast<uint16_t>(c));
  std::string info = "INFO" + std::string("INAM") + Le32(0x7ffffff0u) + std::string(400, 'x');
  std::string body = "WAVEfmt " + Le32(static_cast<uint32_t>(fmt.size())) + fmt + "LIST" + Le32(0x7ffffffcu) + info;
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

class HostileSong : public PlayHarness {
 protected:
  void SetUp() override {
    PlayHarness::SetUp();
    // The library: root/jukebox/song/ with a shared folder beside the song.
    root = dir + "root/";
    song = root + "jb/song/";
    std::filesystem::create_directories(song);
    std::filesystem::create_directories(root + "jb/shared");
    SetLibraryRoots({dir + "program/", root});
    SetLoadBudget(0);
  }
  void TearDown() override {
    SetLibraryRoots({});
    SetLoadBudget(0);
    PlayHarness::TearDown();
  }
  Chart *LoadSong(const std::string &text) {
    if (chart) FreeChart(chart);
    const std::string path = song + "chart.bme";
    std::ofstream(path, std::ios::binary) << text;
    chart = LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    return chart;
  }
  std::string root, song;
};

// Every kind of file a chart names, and the chart itself, refuse a FIFO
// (which would block an open for ever) and a device (which reads for ever)
// at once, each with its failure line.
TEST_F(HostileSong, FifosAndDevicesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo((song + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (song + "zero").c_str()), 0);
  for (const char *name : {"fifo", "zero"}) {
    const std::string path = song + name;
    SCOPED_TRACE(name);
    EXPECT_CHILD_OK(RunLimited(20, size_t{512} << 20, [&] {
      std::string why;
      if (OpenRegularFile(path, &why) >= 0 || why != "not a regular file") return 1;
      std::string bytes;
      if (ReadWholeFile(path, bytes)) return 2;
      if (LoadChart(path, true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom())) return 3;  // a chart named on the command line
      if (LoadSound(1, path) != 0) return 4;
      if (Surface *s = LoadImageSurface(path, 0, 0)) {  // #BMP and #STAGEFILE
        s->Release();
        return 5;
      }
      std::string error;
      if (OpenVideoDecoder(path, &error)) return 6;
      if (OpenMidi(path) != 0) return 7;
      return 0;
    }));
  }
  // The same names in a chart: every file fails with its line, nothing waits.
  const std::string text = "#WAV01 fifo\n#WAV02 zero\n#BMP01 fifo\n#BMP02 zero\n#00111:0102\n#00104:0102\n";
  ASSERT_NE(LoadSong(text), nullptr);
  EXPECT_CHILD_OK(RunLimited(20, size_t{512} << 20, [&] {
    options.bgaStyle = 1;
    ChartFileScope scope(song, "");
    return LoadChartResources(*chart) == 0 && soundSlots[1].status == kSlotFailed &&
                   soundSlots[2].status == kSlotFailed && pictureSlots[1].state == 3 && pictureSlots[2].state == 3
               ? 0
               : 1;
  }));
}

// A video name that is an address is refused without any connection: a
// listener on the loopback sees none.
TEST_F(HostileSong, VideoAddressIsNeverFetched) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/movie.mpg";
  ASSERT_NE(LoadSong("#VIDEOFILE " + url + "\n#00104:01\n"), nullptr);
  EXPECT_CHILD_OK(RunLimited(20, size_t{512} << 20, [&] {
    std::string error;
    if (OpenVideoDecoder(url, &error)) return 1;
    options.bgaStyle = 1;
    options.movie = 0;
    int failures = 0;
    ChartFileScope scope(song, "");
    LoadChartPictures(*chart, failures);
    return videoBackground.ready ? 2 : 0;
  }));
  usleep(100000);
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the game connected to the address";
  close(listener);
}

// Names that climb out of the library are refused; a shared folder beside the
// song (inside the same root) is read.
TEST_F(HostileSong, NamesStayInsideTheLibrary) {
  playtest::WriteSquareWave(root + "jb/shared/shared.wav", 20, 1000);
  const std::string outside = dir + "secret.wav";
  Wav("secret.wav");
  ASSERT_TRUE(FileExists(outside));
  // Symbolic links in the song folder: to the shared folder (inside the
  // root) and to the secret file and its folder (outside).
  ASSERT_EQ(symlink((root + "jb/shared").c_str(), (song + "sharedlink").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (song + "out.wav").c_str()), 0);
  ASSERT_EQ(symlink(dir.c_str(), (song + "outdir").c_str()), 0);
  // ../../../secret.wav from the song folder reaches dir (above the root).
  const std::string text =
      "#WAV01 ../shared/shared.wav\n#WAV02 ../../../secret.wav\n#WAV03 ..\\..\\..\\secret.wav\n"
      "#WAV04 " + outside + "\n#WAV05 C:\\etc\\passwd\n#WAV06 ../../../../../../../../etc/passwd\n"
      "#WAV07 sharedlink/shared.wav\n#WAV08 out.wav\n#WAV09 outdir/secret.wav\n"
      "#00111:010203040506070809\n";
  ASSERT_NE(LoadSong(text), nullptr);
  {
    ChartFileScope scope(song, "");
    LoadChartResources(*chart);
    EXPECT_FALSE(OpenAllowed(outside));
    EXPECT_FALSE(OpenAllowed("/etc/passwd"));
    EXPECT_FALSE(OpenAllowed(song + "out.wav")) << "a link out of the library";
    std::string why;
    EXPECT_LT(OpenRegularFile(song + "outdir/secret.wav", &why), 0);
    EXPECT_EQ(why, "outside the library");
    const int fd = OpenRegularFile(song + "sharedlink/shared.wav");
    EXPECT_GE(fd, 0) << "a link to a folder inside the root";
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(soundSlots[1].status, kSlotLoaded) << "the shared folder beside the song";
  EXPECT_EQ(soundSlots[7].status, kSlotLoaded) << "the shared folder through a link";
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(soundSlots[i].status, kSlotFailed) << "#WAV0" << i;
  EXPECT_EQ(soundSlots[8].status, kSlotFailed) << "a link to a file outside";
  EXPECT_EQ(soundSlots[9].status, kSlotFailed) << "a link to a folder outside";
  EXPECT_TRUE(OpenAllowed(outside)) << "outside a chart's loading nothing is confined";
  // A chart outside every root may read the folder that holds its song folder.
  const std::string loose = dir + "loose/song/";
  std::filesystem::create_directories(loose);
  const std::vector<std::string> folders = ChartReadableFolders(loose, dir + "materials/");
  EXPECT_EQ(folders.front(), NormalPath(dir + "loose/"));
  EXPECT_NE(std::find(folders.begin(), folders.end(), NormalPath(dir + "materials") + "/"), folders.end());
}

// Slots naming one file share one decoded sound and one picture; a picture
// far larger than the screen is refused before it is decoded; the budget
// refuses what does not fit, with the failure line, and never kills.
// The slot of the picture whose id is written with these two hexadecimal
// digits (picture ids are base 36).
PictureSlot &slot(int digits) { return pictureSlots[static_cast<size_t>(digits / 16 * 36 + digits % 16)]; }

TEST_F(HostileSong, SharedFilesAndBombsStayWithinMemory) {
  playtest::WriteSquareWave(song + "one.wav", 2000, 440);
  PutBytes(song + "huge.bmp", RleBomb(4096));
  PutBytes(song + "big.bmp", RleBomb(2048));
  PutBytes(song + "list.wav", ListClaimWave());
  std::string text = "#WAV0Z list.wav\n";
  for (int i = 1; i <= 8; ++i) text += "#WAV0" + std::to_string(i) + " one.wav\n";
  for (int i = 0x10; i < 0x30; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "#BMP%02X %s\n", i, i < 0x20 ? "huge.bmp" : "big.bmp");
    text += line;
  }
  text += "#00111:0102030405060708\n#00104:10\n";
  ASSERT_NE(LoadSong(text), nullptr);
  const ChildRun idle = RunLimited(20, size_t{64} << 20, [] { return 0; });
  const ChildRun run = RunLimited(60, size_t{768} << 20, [&] {
    options.bgaStyle = 1;
    ChartFileScope scope(song, "");
    LoadChartResources(*chart);
    for (int i = 2; i <= 8; ++i)
      if (soundSlots[i].buffer != soundSlots[1].buffer || !soundSlots[1].buffer) return 10 + i;
    if (soundSlots[35].status == kSlotLoaded) return 2;  // #WAV0Z: the LIST claim
    for (int i = 0x10; i < 0x20; ++i)
      if (slot(i).state != 3) return 3;  // 4096 x 4096: refused
    for (int i = 0x21; i < 0x30; ++i)
      if (slot(i).surface != slot(0x20).surface || !slot(0x20).surface) return 4;
    return 0;
  });
  EXPECT_CHILD_OK(run);
  // One 2048 x 2048 surface (16 MB) and one sound, not 16 of each.
  EXPECT_LT(run.peakKb - idle.peakKb, 200 * 1024) << "peak " << run.peakKb << " KB, idle " << idle.peakKb << " KB";

  // A budget smaller than the picture: it fails with its line, the play goes on.
  EXPECT_CHILD_OK(RunLimited(60, size_t{768} << 20, [&] {
    SetLoadBudget(1 << 20);
    options.bgaStyle = 1;
    ChartFileScope scope(song, "");
    const int ok = LoadChartResources(*chart);
    return ok == 0 && slot(0x20).state == 3 && soundSlots[1].status == kSlotLoaded ? 0 : 1;
  }));
}

// Eight ids naming one FLAC file of half an hour of silence (about 40 KB on
// disk, made here with the system's encoder): one decoded buffer of at most
// ten minutes, shared by the eight slots; under a budget smaller than that
// what is decoded stays within the budget (or the file fails with its line).
TEST_F(HostileSong, FlacBombStaysWithinBudget) {
  const std::string flac = song + "bomb.flac";
  const std::string encode = "ffmpeg -v error -nostdin -f lavfi -i anullsrc=r=44100:cl=mono -t 1800 -c:a flac "
                             "-frame_size 32768 -compression_level 0 -y '" + flac + "' 2>/dev/null";
  if (std::system(encode.c_str()) != 0 || !FileExists(flac)) GTEST_SKIP() << "no ffmpeg to encode the FLAC file";
  ASSERT_LT(std::filesystem::file_size(flac), 200u * 1024);
  playtest::WriteSquareWave(song + "small.wav", 200, 440);
  std::string text = "#WAV09 small.wav\n";
  for (int i = 1; i <= 8; ++i) text += "#WAV0" + std::to_string(i) + " bomb.flac\n";
  text += "#00111:010203040506070809\n";
  ASSERT_NE(LoadSong(text), nullptr);
  const ChildRun idle = RunLimited(20, size_t{64} << 20, [] { return 0; });
  const ChildRun run = RunLimited(60, size_t{768} << 20, [&] {
    ChartFileScope scope(song, "");
    LoadChartResources(*chart);
    if (soundSlots[1].status != kSlotLoaded || !soundSlots[1].buffer) return 1;
    for (int i = 2; i <= 8; ++i)
      if (soundSlots[i].buffer != soundSlots[1].buffer) return 10 + i;
    return soundSlots[9].status == kSlotLoaded ? 0 : 2;
  });
  EXPECT_CHILD_OK(run);
  // Ten minutes of 16-bit stereo are 106 MB; half an hour would be 318 MB.
  EXPECT_LT(run.peakKb - idle.peakKb, 240 * 1024) << "peak " << run.peakKb << " KB, idle " << idle.peakKb << " KB";
  EXPECT_CHILD_OK(RunLimited(60, size_t{768} << 20, [&] {
    SetLoadBudget(8 << 20);
    ChartFileScope scope(song, "");
    LoadChartResources(*chart);
    size_t total = 0;
    for (int i = 1; i <= 9; ++i) {
      const SoundSlot &slot = soundSlots[i];
      if (slot.status != kSlotLoaded) continue;
      if (!slot.buffer) return 10 + i;
      if (i == 1 || i == 9) total += slot.buffer->data.size();
      if (i > 1 && i < 9 && slot.buffer != soundSlots[1].buffer) return 20 + i;
    }
    return total <= (8u << 20) ? 0 : 1;
  }));
}

// A sparse file of 64 GB (a few bytes on disk) as a score record, a song
// cache, a replay and a course file: each reader refuses it at once with a
// line on standard error, a record or course file so refused is left as it
// is, and the list around it still builds.
TEST_F(HostileSong, SparseGiantsAreRefusedAtOnce) {
  constexpr off_t kGiant = off_t{64} << 30;
  auto giant = [&](const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool made = fd >= 0 && ftruncate(fd, kGiant) == 0;
    if (fd >= 0) close(fd);
    return made;
  };
  auto stillGiant = [&](const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size == kGiant;
  };
  ASSERT_NE(LoadSong("#TITLE giant\n#WAV01 a.wav\n#00111:01\n"), nullptr);
  const std::string record = chart->header.scorePath.data();
  ASSERT_EQ(record, song + "chart.KVE");
  const std::string replay = ReplayPath(chart->header.filePath.data(), 0);
  const std::string courses = dir + "course/";
  std::filesystem::create_directories(courses);
  for (const std::string &path : {record, replay, root + "jb/" + std::string(kSongCacheName), courses + "big.RCR"})
    ASSERT_TRUE(giant(path)) << path;
  EXPECT_CHILD_OK(RunLimited(30, size_t{256} << 20, [&] {
    testing::internal::CaptureStderr();
    RecordSummary summary;
    if (ReadRecordSummary(record, summary)) return 1;
    PlayStats stats{};
    stats[kStatMaxRaw] = stats[kStatScoreBase] = stats[kStatRaw] = 1000;
    stats[kStatSaveAllowed] = 1;
    SaveChartRecord(stats, chart);
    if (!stillGiant(record) || lastRank != 0) return 2;
    std::string bytes;
    if (ReadReplayFile(replay, bytes) || OpenChartReplay(chart->header.filePath.data(), 0) == false) return 3;
    if (ReadSingleReplay(0, chart)) return 4;
    if (!LoadCourseFiles(courses, nullptr).empty()) return 5;
    if (SaveCourseAs(courses, "big.RCR", "big", {chart->header}) || !stillGiant(courses + "big.RCR")) return 6;
    groupList = {root + "jb/", std::string(kAllJukebox)};
    groupCount = 2;
    if (BuildSongList(false, root + "jb/") < 1) return 7;
    FreeSongList();
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char *line : {"the score record", "the replay", "the course file", "the song cache"})
      if (said.find(line) == std::string::npos || said.find("larger than") == std::string::npos) {
        std::fprintf(stderr, "missing \"%s\" in:\n%s", line, said.c_str());
        return 8;
      }
    return 0;
  }));
}

// A record of 20,000 lines (an ERROR section that grew for years) is saved in
// one pass, within a time limit a save that rescans it for each line cannot
// meet, and leaves ERROR at the 1,000 lines it keeps.
TEST_F(HostileSong, LongRecordSavesInOnePass) {
  ASSERT_NE(LoadSong("#TITLE long\n#WAV01 a.wav\n#00111:01\n"), nullptr);
  const std::string record = chart->header.scorePath.data();
  std::string text = "[INFO]\nPLAYCOUNT=3\n[SCORE]\n";
  for (int k = 1; k <= 10000; ++k) text += std::to_string(k) + "=junk:" + std::to_string(k) + "\n";
  text += "[ERROR]\n";
  for (int k = 1; k <= 10000; ++k) text += std::to_string(k) + "=old:" + std::to_string(k) + "\n";
  PutBytes(record, text);
  EXPECT_CHILD_OK(RunLimited(20, size_t{512} << 20, [&] {
    PlayStats stats{};
    stats[kStatMaxRaw] = stats[kStatScoreBase] = stats[kStatRaw] = 1000;
    stats[kStatSaveAllowed] = 1;
    SaveChartRecord(stats, chart);
    std::string bytes;
    if (!ReadWholeFile(record, bytes)) return 1;
    const ProfileTable saved(bytes);
    if (saved.Keys("ERROR").size() != 1000) return 2;
    // The newest lines stay: the fifteen just moved and the older ones with
    // the highest numbers; the oldest (16 to 9030) go.
    std::string v;
    if (!saved.Get("ERROR", "1", v) || v != "junk:1") return 3;
    if (!saved.Get("ERROR", "11", v) || v != "junk:11") return 4;
    if (!saved.Get("ERROR", "10000", v) || v != "old:10000") return 5;
    if (!saved.Get("ERROR", "10001", v) || v != "old:1") return 6;
    if (saved.Has("ERROR", "16") || saved.Has("ERROR", "9030") || !saved.Has("ERROR", "9031")) return 7;
    return lastRank == 1 ? 0 : 8;
  }));
}

// Twenty minutes of 192 kHz stereo FLAC (silence: a few hundred KB on disk,
// made here with the system's encoder) named by eight ids and one small WAVE.
class HighRateFlac : public HostileSong {
 protected:
  void SetUp() override {
    HostileSong::SetUp();
    const std::string flac = song + "long.flac";
    const std::string encode = "ffmpeg -v error -nostdin -f lavfi -i anullsrc=r=192000:cl=stereo -t 1200 -c:a flac "
                               "-frame_size 65535 -compression_level 0 -y '" + flac + "' 2>/dev/null";
    if (std::system(encode.c_str()) != 0 || !FileExists(flac)) GTEST_SKIP() << "no ffmpeg to encode the FLAC file";
    playtest::WriteSquareWave(song + "small.wav", 200, 440);
    std::string text = "#WAV09 small.wav\n";
    for (int i = 1; i <= 8; ++i) text += "#WAV0" + std::to_string(i) + " long.flac\n";
    text += "#00111:09\n#00112:01\n";
    ASSERT_NE(LoadSong(text), nullptr);
  }
};

// Decoded at the output's rate, a quarter of the file's own, and shared by
// the eight slots.
TEST_F(HighRateFlac, IsKeptAtTheOutputRate) {
  EXPECT_CHILD_OK(RunLimited(90, size_t{1} << 30, [&] {
    ChartFileScope scope(song, "");
    LoadChartResources(*chart);
    const SoundSlot &first = soundSlots[1];
    if (first.status != kSlotLoaded || !first.buffer) return 1;
    if (first.buffer->rate != MixerRate() || first.sampleRate != MixerRate()) return 2;
    // Ten minutes, the most one sound keeps, at the output's rate.
    if (first.buffer->Frames() != static_cast<size_t>(MixerRate()) * kMaxSoundSeconds) return 3;
    for (int i = 2; i <= 8; ++i)
      if (soundSlots[i].buffer != first.buffer) return 10 + i;
    return soundSlots[9].status == kSlotLoaded ? 0 : 4;
  }));
}

// Under an address-space limit too small even for that, its slots fail with
// their lines and the play goes on.
TEST_F(HighRateFlac, FailsItsSlotsUnderAMemoryLimit) {
#ifdef KVO_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer reserves terabytes: no address-space limit in this build";
#endif
  EXPECT_CHILD_OK(RunLimited(90, size_t{96} << 20, [&] {
    testing::internal::CaptureStderr();
    {
      ChartFileScope scope(song, "");
      if (LoadChartResources(*chart) != 0) return 1;  // something failed, and said so
    }
    const std::string said = testing::internal::GetCapturedStderr();
    for (int i = 1; i <= 8; ++i)
      if (soundSlots[i].status != kSlotFailed || said.find("WAV0" + std::to_string(i) + ":") == std::string::npos)
        return 10 + i;
    if (soundSlots[9].status != kSlotLoaded) return 2;
    HeadlessKeyDown(0x39);  // the wait for a key after the failure list ends at once
    Start(kStatePlay);
    HeadlessKeyUp(0x39);
    RunToEnd();
    return Playing() ? 3 : 0;
  }));
}

// Per-note random lanes on 400 KB of long notes: done well within the limit
// (the overlap search was quadratic: 99.8 s).
TEST_F(HostileSong, PerNoteLanesOnManyLongNotes) {
  std::string text = "#BPM 150\n#LNTYPE 1\n";
  static const char *kLong[] = {"51", "52", "53", "54", "55", "58", "59"};
  int m = 0;
  while (text.size() < 400 * 1024) {
    for (const char *ch : kLong) {
      text += "#" + std::to_string(100 + m % 900).substr(0, 3) + ch + ":";
      for (int k = 0; k < 16; ++k) text += "01";
      text += "\n";
    }
    ++m;
  }
  std::ofstream(song + "long.bme", std::ios::binary) << text;
  EXPECT_CHILD_OK(RunLimited(30, size_t{1} << 30, [&] {
    options.note = 4;
    Chart *c = LoadChart(song + "long.bme", true, ChartOptionsOf(options, playModifiers, ""), GameChartRandom());
    if (!c || c->longNotes.size() < 10000) return 1;
    // No two long notes overlap on one lane.
    std::array<std::vector<std::pair<int32_t, int32_t>>, kLanes> byLane;
    for (const LongNote &ln : c->longNotes) byLane[ln.lane].push_back({ln.start, ln.end});
    for (auto &v : byLane) {
      std::sort(v.begin(), v.end());
      for (size_t i = 1; i < v.size(); ++i)
        if (v[i].first <= v[i - 1].second && v[i].first >= v[i - 1].first) return 2;
    }
    FreeChart(c);
    return 0;
  }));
}

// Tempos the clock cannot take, endless stops and measure lengths: each play
// reaches its end on the manual clock, and the panel's tempo is a number.
TEST_F(HostileSong, NeverEndingShapesPlayToTheirEnd) {
  Wav("a.wav");
  const char *shapes[] = {
      "#BPM 0\n",
      "#BPM -120\n",
      "#BPM 1e30\n",
      "#BPM nan\n",
      "#BPM 120\n#BPM01 0\n#00008:01\n",
      "#BPM 120\n#BPM01 -5\n#00008:01\n",
      "#BPM 120\n#BPM01 inf\n#00008:01\n",
      "#BPM 120\n#BPM01 1e38\n#00008:01\n",
      "#BPM 120\n#STOP01 2147483647\n#00009:01\n",
      "#BPM 120\n#00002:1e30\n",
  };
  for (const char *shape : shapes) {
    SCOPED_TRACE(shape);
    ASSERT_NE(Load(std::string(shape) + "#WAV01 a.wav\n#00111:01\n#00211:01\n"), nullptr);
    EXPECT_TRUE(UsableTempo(chart->header.bpm));
    EXPECT_GT(chart->lengthMs, 0);
    EXPECT_LT(chart->lengthMs, 60 * 60 * 1000) << "an hour at most";
    EXPECT_CHILD_OK(RunLimited(120, size_t{1} << 30, [&] {
      Start(kStatePlay);
      const uint32_t began = HeadlessClockNow();
      while (Playing() && HeadlessClockNow() - began < static_cast<uint32_t>(chart->lengthMs) + 30000) {
        HeadlessAdvanceClock(10);
        SyncWallClock();
        RunPlayFrame(stage, chart);
        HeadlessPullSound(playtest::kFramesPerMs * 10);
      }
      return Playing() ? 1 : 0;
    }));
  }
}

}  // namespace
