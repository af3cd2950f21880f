// The files service finds names written in any letter case and with '\' (and
// Shift-JIS names stored as UTF-8), lists folders by wildcard, never replaces
// an existing target when moving, and replaces files atomically.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvo_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void Put(const std::string &rel, const std::string &text = "x") {
    std::ofstream(dir + rel, std::ios::binary) << text;
  }
  void Mkdir(const std::string &rel) { ASSERT_EQ(mkdir((dir + rel).c_str(), 0755), 0); }
  std::string dir;
};

std::vector<std::string> Names(const std::vector<DirEntry> &entries) {
  std::vector<std::string> out;
  for (const DirEntry &e : entries) out.push_back(e.name + (e.isDirectory ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(MatchPattern, WildcardsWithoutLetterCase) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.BM?", "song.bme", true},
      {"*.bm?", "SONG.BML", true},
      {"*.BM?", "song.bm", false},
      {"*.bms", "a.bms.bak", false},
      {"*.*", "README", true},
      {"*", "", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"ab*cd*ef", "abXcdYcdef", true},
      {"ab*cd*ef", "abXcdYcde", false},
      {"*.rsk", "default.RSK", true},
      {"", "a", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilesTest, ListsMatchingEntriesAndMarksFolders) {
  Mkdir("Song");
  Put("a.BMS");
  Put("b.txt");
  ASSERT_EQ(symlink((dir + "Song").c_str(), (dir + "link").c_str()), 0);
  EXPECT_EQ(Names(ListDirectory(dir, "*.*")), (std::vector<std::string>{"Song/", "a.BMS", "b.txt", "link/"}));
  EXPECT_EQ(Names(ListDirectory(dir, "*.bm?")), (std::vector<std::string>{"a.BMS"}));
  EXPECT_TRUE(ListDirectory(dir + "missing/", "*").empty());
}

TEST_F(FilesTest, ResolvesNamesInAnyCaseAndSeparator) {
  Mkdir("Song");
  Mkdir("Song/Sub");
  Put("Song/Kick.WAV");
  Put("Song/Sub/Hat.wav");
  Put("Song/a.wav");
  Put("Song/A.WAV");
  Put("Song/back\\slash.wav");   // a Linux name that really holds a '\'
  Put("Song/\xE9\x9F\xB3.wav");  // 音 stored as UTF-8
  struct Case {
    const char *name, *expected;  // expected relative to dir, "" for nothing
  } cases[] = {
      {"song\\kick.wav", "Song/Kick.WAV"},
      {"SONG/SUB/hat.WAV", "Song/Sub/Hat.wav"},
      {"Song/Kick.WAV", "Song/Kick.WAV"},
      {"song\\.\\sub\\..\\KICK.wav", "Song/Sub/../Kick.WAV"},
      {"Song/a.wav", "Song/a.wav"},  // the exact spelling wins
      {"Song/A.wav", "Song/A.WAV"},  // of two case matches the smaller in byte order
      {"Song/back\\slash.wav", "Song/back\\slash.wav"},
      {"song\\\x89\xB9.wav", "Song/\xE9\x9F\xB3.wav"},  // Shift-JIS name
      {"song\\\x89\xB9.WAV", "Song/\xE9\x9F\xB3.wav"},
      {"song\\", "Song/"},
      {"song\\kick.wav\\x", ""},
      {"song\\snare.wav", ""},
      {"song\\kick.wav\\", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string expected = *c.expected ? dir + c.expected : "";
    EXPECT_EQ(ResolvePath(dir, c.name), expected) << c.name;
  }
  // Full paths ignore the base folder.
  EXPECT_EQ(ResolvePath("/nowhere/", dir + "SONG\\kick.wav"), dir + "Song/Kick.WAV");
  std::string noSlash = dir.substr(0, dir.size() - 1);
  EXPECT_EQ(ResolvePath(noSlash, "SONG/KICK.WAV"), dir + "Song/Kick.WAV");
}

TEST_F(FilesTest, RemembersAFolderOnlyWhileItIsUnchanged) {
  Mkdir("Song");
  Put("Song/Kick.WAV");
  auto age = [this] {
    timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "Song").c_str(), old, 0), 0);
  };
  age();
  EXPECT_EQ(ResolvePath(dir, "song/kick.wav"), dir + "Song/Kick.WAV");
  EXPECT_EQ(ResolvePath(dir, "song/new.wav"), "");
  Put("Song/New.WAV");
  EXPECT_EQ(ResolvePath(dir, "song/new.wav"), dir + "Song/New.WAV");
  age();
  EXPECT_EQ(ResolvePath(dir, "song/new.wav"), dir + "Song/New.WAV");
  ASSERT_EQ(rename((dir + "Song/Kick.WAV").c_str(), (dir + "Song/Snare.wav").c_str()), 0);
  EXPECT_EQ(ResolvePath(dir, "song/kick.wav"), "");
  EXPECT_EQ(ResolvePath(dir, "SONG/SNARE.WAV"), dir + "Song/Snare.wav");
  // A fresh folder is listed again on every look-up.
  Put("Song/Hat.wav");
  EXPECT_EQ(ResolvePath(dir, "song/HAT.wav"), dir + "Song/Hat.wav");
  Put("Song/Ride.wav");
  EXPECT_EQ(ResolvePath(dir, "song/RIDE.wav"), dir + "Song/Ride.wav");
}

TEST(Files, FullPaths) {
  EXPECT_TRUE(IsFullPath("/usr/share"));
  EXPECT_TRUE(IsFullPath("E:\\BMS\\"));
  EXPECT_FALSE(IsFullPath("songs\\a.bms"));
  EXPECT_FALSE(IsFullPath(""));
}

TEST_F(FilesTest, DirectoriesMovesAndDeletes) {
  EXPECT_TRUE(CreateDirectory(dir + "new"));
  EXPECT_TRUE(CreateDirectory(dir + "new"));  // already there
  EXPECT_TRUE(DirectoryExists(dir + "new"));
  EXPECT_FALSE(FileExists(dir + "new"));
  Put("file", "old");
  EXPECT_FALSE(CreateDirectory(dir + "file"));
  EXPECT_FALSE(CreateDirectory(dir + "file/sub"));
  EXPECT_TRUE(FileExists(dir + "file"));

  Put("other", "new");
  EXPECT_FALSE(MoveFile(dir + "other", dir + "file"));  // never over an existing file
  std::string text;
  ASSERT_TRUE(ReadWholeFile(dir + "file", text));
  EXPECT_EQ(text, "old");
  EXPECT_TRUE(MoveFile(dir + "other", dir + "new/moved"));
  EXPECT_TRUE(FileExists(dir + "new/moved"));
  EXPECT_FALSE(FileExists(dir + "other"));
  EXPECT_TRUE(MoveFile(dir + "new", dir + "renamed"));  // folders move too
  EXPECT_TRUE(FileExists(dir + "renamed/moved"));

  EXPECT_FALSE(DeleteFile(dir + "renamed"));  // not a folder
  EXPECT_TRUE(DeleteFile(dir + "renamed/moved"));
  EXPECT_FALSE(DeleteFile(dir + "renamed/moved"));
}

TEST_F(FilesTest, CurrentDirectoryAndProgramPath) {
  std::string before = CurrentDirectory();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), '/');
  ASSERT_TRUE(SetCurrentDirectory(dir));
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(CurrentDirectory(), std::string(real) + "/");
  EXPECT_FALSE(SetCurrentDirectory(dir + "missing"));
  ASSERT_TRUE(SetCurrentDirectory(before));

  std::string program = ProgramPath();
  EXPECT_EQ(program.substr(program.rfind('/') + 1), "kvo_tests_platform");
  EXPECT_TRUE(DirectoryExists(ProgramFolderOf(program)));
  EXPECT_EQ(ProgramFolderOf("/games/kvo/kvo"), "/games/kvo/");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeFiles) {
  std::string data("bin\0ary\r\n", 9);
  ASSERT_TRUE(WriteFileAtomic(dir + "f.ini", data));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(dir + "f.ini", back));
  EXPECT_EQ(back, data);

  chmod((dir + "f.ini").c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomic(dir + "f.ini", "second"));
  ASSERT_TRUE(ReadWholeFile(dir + "f.ini", back));
  EXPECT_EQ(back, "second");
  struct stat st;
  ASSERT_EQ(stat((dir + "f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the mode is kept

  // A link at the name is replaced by a regular file; what it pointed to
  // stays as it was, also a file outside the folder.
  Put("outside.ini", "outside");
  ASSERT_EQ(symlink("f.ini", (dir + "link.ini").c_str()), 0);
  ASSERT_EQ(symlink((dir + "outside.ini").c_str(), (dir + "abs.ini").c_str()), 0);
  ASSERT_EQ(symlink((dir + "nowhere").c_str(), (dir + "dangling.ini").c_str()), 0);
  for (const char *name : {"link.ini", "abs.ini", "dangling.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteFileAtomic(dir + name, "third"));
    ASSERT_EQ(lstat((dir + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a link's mode is not a file's";
    ASSERT_TRUE(ReadWholeFile(dir + name, back));
    EXPECT_EQ(back, "third");
  }
  ASSERT_TRUE(ReadWholeFile(dir + "f.ini", back));
  EXPECT_EQ(back, "second");
  ASSERT_TRUE(ReadWholeFile(dir + "outside.ini", back));
  EXPECT_EQ(back, "outside");
  EXPECT_FALSE(FileExists(dir + "nowhere"));

  // Any legal name is written, however long: the temporary name is short.
  const std::string longName = std::string(251, 'n') + ".KVE";
  ASSERT_TRUE(WriteFileAtomic(dir + longName, "long"));
  ASSERT_TRUE(ReadWholeFile(dir + longName, back));
  EXPECT_EQ(back, "long");
  std::string why;
  EXPECT_FALSE(WriteFileAtomic(dir + std::string(256, 'n'), "too long", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_NE(TakeWriteFailure().find("CANNOT WRITE"), std::string::npos);
  EXPECT_EQ(TakeWriteFailure(), "") << "taken once";
  Mkdir("sub");
  EXPECT_FALSE(WriteFileAtomic(dir + "sub", "a folder")) << "a folder at the name stays";
  EXPECT_TRUE(DirectoryExists(dir + "sub"));
  rmdir((dir + "sub").c_str());
  (void)TakeWriteFailure();

  EXPECT_FALSE(WriteFileAtomic(dir + "missing/f.ini", "x"));
  EXPECT_FALSE(ReadWholeFile(dir + "missing/f.ini", back));
  EXPECT_FALSE(ReadWholeFile(dir, back));
  // No temporary files are left behind.
  EXPECT_EQ(Names(ListDirectory(dir, "*")),
            (std::vector<std::string>{"abs.ini", "dangling.ini", "f.ini", "link.ini", longName, "outside.ini"}));
}

// A writer killed mid-write leaves its temporary file behind: the next write
// of that file removes it (once it is clearly stale), and never touches the
// temporary files of other targets or names that are not kvo's.
TEST_F(FilesTest, StaleTemporaryFilesGoAtTheNextWrite) {
  // A process that has ended, and one that lives (the test's parent).
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string target = dir + "kvo.ini";
  const std::string stale = target + kTempMarker + std::to_string(gone) + "-Ab12Cd";
  const std::string ownStale = target + kTempMarker + std::to_string(getpid()) + "-Ab12Cd";
  const std::string live = target + kTempMarker + std::to_string(getppid()) + "-Zz99Yy";
  const std::string legacy = target + ".tmpQ1w2E3";  // what a writer before kTempMarker left
  const std::string other = dir + "other.ini" + kTempMarker + std::to_string(gone) + "-Ab12Cd";
  const std::string mine = target + ".tmp-mine";
  // The start time tells a reused pid apart: the parent's pid with another
  // start is a gone writer's, with its own start a live one's.
  const long parent = static_cast<long>(getppid());
  const uint64_t parentStart = ProcessStartTime(parent);
  ASSERT_NE(parentStart, 0u);
  const std::string reused =
      target + kTempMarker + std::to_string(parent) + "." + std::to_string(parentStart + 7) + "-Ab12Cd";
  const std::string liveStarted =
      target + kTempMarker + std::to_string(parent) + "." + std::to_string(parentStart) + "-Ab12Cd";
  long writer = 0;
  uint64_t started = 99;
  // Today's short names say no target: a gone writer's goes at any write in
  // the folder, a live writer's stays.
  const std::string shortStale = dir + kTempPrefix + std::to_string(gone) + ".5-Ab12Cd";
  const std::string shortLive =
      dir + kTempPrefix + std::to_string(parent) + "." + std::to_string(parentStart) + "-Ab12Cd";
  const std::string notOurs = dir + kTempPrefix + "x-Ab12Cd";
  for (const std::string &p :
       {stale, ownStale, live, legacy, other, mine, reused, liveStarted, shortStale, shortLive, notOurs})
    Put(p.substr(dir.size()), std::string(4096, 'x'));
  EXPECT_TRUE(IsTempName(".kvo.tmp.124.98765-Ab12Cd", &writer, &started));
  EXPECT_EQ(writer, 124);
  EXPECT_EQ(started, 98765u);
  EXPECT_FALSE(IsTempName(".kvo.tmp.124-Ab12C"));
  EXPECT_FALSE(IsTempName("kvo.ini.tmp-kvo.124-Ab12Cd"));
  EXPECT_TRUE(IsTempNameOf("kvo.ini.tmp-kvo.123-Ab12Cd", "kvo.ini", &writer, &started));
  EXPECT_EQ(writer, 123);
  EXPECT_EQ(started, 0u);
  EXPECT_TRUE(IsTempNameOf("kvo.ini.tmp-kvo.124.98765-Ab12Cd", "kvo.ini", &writer, &started));
  EXPECT_EQ(writer, 124);
  EXPECT_EQ(started, 98765u);
  EXPECT_FALSE(IsTempNameOf("kvo.ini.tmp-kvo.124.-Ab12Cd", "kvo.ini"));
  EXPECT_FALSE(IsTempNameOf("kvo.ini.tmp-kvo.124.9x-Ab12Cd", "kvo.ini"));
  EXPECT_EQ(ProcessStartTime(static_cast<long>(gone)), 0u);
  EXPECT_GE(ProcessStartTime(static_cast<long>(getpid())), parentStart) << "a child starts after its parent";
  EXPECT_FALSE(IsTempNameOf("kvo.ini.tmp-kvo.123-Ab12C", "kvo.ini"));
  EXPECT_FALSE(IsTempNameOf("kvo.ini.tmp-kvo.Ab12Cd", "kvo.ini"));
  EXPECT_FALSE(IsTempNameOf("other.ini.tmp-kvo.123-Ab12Cd", "kvo.ini"));

  ASSERT_TRUE(WriteFileAtomic(target, "[KVO]\n"));
  EXPECT_FALSE(FileExists(stale)) << "a killed writer's file stays";
  EXPECT_FALSE(FileExists(ownStale)) << "this process is not writing it";
  EXPECT_FALSE(FileExists(legacy));
  EXPECT_TRUE(FileExists(live)) << "its writer may still be at work";
  EXPECT_FALSE(FileExists(reused)) << "a later process has its writer's pid";
  EXPECT_TRUE(FileExists(liveStarted));
  EXPECT_TRUE(FileExists(other));
  EXPECT_TRUE(FileExists(mine));
  EXPECT_FALSE(FileExists(shortStale));
  EXPECT_TRUE(FileExists(shortLive));
  EXPECT_TRUE(FileExists(notOurs));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(target, back));
  EXPECT_EQ(back, "[KVO]\n");
}

// Once library roots are set, a write lands only in a folder below one of
// them or the program folder, judged where the folder really is: a link to a
// folder outside is refused, one to a folder inside works. The file written
// as it goes replaces the name the same way.
TEST_F(FilesTest, WritesStayInsideTheLibrary) {
  Mkdir("lib");
  Mkdir("lib/inside");
  Mkdir("out");
  ASSERT_EQ(symlink((dir + "out").c_str(), (dir + "lib/outlink").c_str()), 0);
  ASSERT_EQ(symlink((dir + "lib/inside").c_str(), (dir + "lib/inlink").c_str()), 0);
  SetLibraryRoots({dir + "lib/"});
  std::string why;
  EXPECT_TRUE(WriteFileAtomic(dir + "lib/a.KVS", "a"));
  EXPECT_TRUE(WriteFileAtomic(dir + "lib/inlink/b.KVS", "b"));
  EXPECT_TRUE(FileExists(dir + "lib/inside/b.KVS"));
  EXPECT_FALSE(WriteFileAtomic(dir + "out/c.KVS", "c", &why));
  EXPECT_EQ(why, "outside the library");
  EXPECT_FALSE(WriteFileAtomic(dir + "lib/outlink/d.KVS", "d", &why));
  EXPECT_EQ(why, "outside the library");
  EXPECT_FALSE(WriteFileAtomic(dir + "lib/../out/e.KVS", "e"));
  EXPECT_LT(CreateFileReplacing(dir + "out/log.txt", &why), 0);
  EXPECT_EQ(Names(ListDirectory(dir + "out", "*")), std::vector<std::string>{}) << "nothing reached the outside";
  const std::string program = ProgramFolderOf(ProgramPath()) + "kvo_files_test_write.ini";
  EXPECT_TRUE(WriteFileAtomic(program, "p")) << "the program folder";
  DeleteFile(program);
  (void)TakeWriteFailure();
  SetLibraryRoots({});
  EXPECT_TRUE(WriteFileAtomic(dir + "out/c.KVS", "c")) << "without roots nothing is confined";

  Put("lib/target.txt", "kept");
  ASSERT_EQ(symlink((dir + "lib/target.txt").c_str(), (dir + "log.txt").c_str()), 0);
  const int fd = CreateFileReplacing(dir + "log.txt");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "line\n", 5), 5);
  close(fd);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(dir + "log.txt", back));
  EXPECT_EQ(back, "line\n");
  ASSERT_TRUE(ReadWholeFile(dir + "lib/target.txt", back));
  EXPECT_EQ(back, "kept");
  struct stat st;
  ASSERT_EQ(lstat((dir + "log.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The start time is field 22 of a stat text, counted from the name's last
// ')' since a process may name itself anything.
TEST(ProcessStart, StatFields) {
  const std::string tail = " S 1 2 3 0 -1 4194304 10 0 0 0 5 6 0 0 20 0 1 0 987654 3133440 379 0 0\n";
  EXPECT_EQ(StartTimeOfStat("42 (kvo)" + tail), 987654u);
  EXPECT_EQ(StartTimeOfStat("42 (a) b) S (c)" + tail), 987654u);
  EXPECT_EQ(StartTimeOfStat("42 (kvo) S 1 2 3"), 0u) << "cut short";
  EXPECT_EQ(StartTimeOfStat("no name at all"), 0u);
}

// Only regular files open, and never wait: a FIFO without a writer and a
// device are refused at once; a read stops at its size limit.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
  Mkdir("folder");
  Put("file", "0123456789");
  std::string why, bytes;
  for (const std::string &p : {dir + "fifo", std::string("/dev/zero"), dir + "folder", dir + "missing"}) {
    EXPECT_LT(OpenRegularFile(p, &why), 0) << p;
    EXPECT_FALSE(ReadWholeFile(p, bytes)) << p;
    EXPECT_EQ(OpenRegularFileStream(p), nullptr) << p;
  }
  EXPECT_LT(OpenRegularFile(dir + "fifo", &why), 0);
  EXPECT_EQ(why, "not a regular file");
  const int fd = OpenRegularFile(dir + "file", &why);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(OpenFileSize(fd), 10);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "back in blocking mode";
  close(fd);
  EXPECT_TRUE(ReadWholeFile(dir + "file", bytes, 10));
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_FALSE(ReadWholeFile(dir + "file", bytes, 9, &why));
  EXPECT_EQ(why, "too large");
}

// Chart-named paths are judged by their normal form: "..", "." and '/' runs
// are taken out before the path is compared with the allowed folders.
TEST(Files, NormalPaths) {
  EXPECT_EQ(NormalPath("/a/b/../c/./d//e"), "/a/c/d/e");
  EXPECT_EQ(NormalPath("/a/b/../../../../etc/passwd"), "/etc/passwd");
  EXPECT_EQ(NormalPath("/a/b/"), "/a/b/");
  EXPECT_EQ(NormalPath("/"), "/");
  EXPECT_EQ(NormalPath("x/y"), NormalPath(CurrentDirectory() + "x/y"));
}
