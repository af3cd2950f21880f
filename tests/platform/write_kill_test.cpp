// A write killed at any moment leaves every file whole: a child writes in a
// loop and is killed with SIGKILL over and over. A file replaced in place
// holds one whole generation, never an older one than before, and a link
// that stood at its name never had its target written; new files written
// beside each other (albums) are each whole and never replace one another.
// A temporary file a kill left is gone after the next write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "platform/files.h"

namespace {

// Generation `n` of a file: its number on the first line, then enough bytes
// that a write takes a while, ending with the number again.
std::string Generation(int n) {
  const std::string mark = std::to_string(n) + "\n";
  return mark + std::string(48 * 1024 + static_cast<size_t>(n % 97), static_cast<char>('a' + n % 26)) + mark;
}

// The generation a file holds, or -1 when it is not one whole generation.
int WholeGeneration(const std::string &bytes) {
  const size_t nl = bytes.find('\n');
  if (nl == std::string::npos) return -1;
  const int n = std::atoi(bytes.substr(0, nl).c_str());
  return bytes == Generation(n) ? n : -1;
}

int TemporaryFiles(const std::string &dir) {
  int n = 0;
  for (const DirEntry &e : ListDirectory(dir, "*.tmp*")) n += !e.isDirectory;
  return n;
}

class WriteKill : public ::testing::Test {
 protected:
  void SetUp() override {
    // In memory where there is a tmpfs: what is tested (rename over the old
    // file) is the same and the kills take seconds.
    const std::string base = DirectoryExists("/dev/shm") ? "/dev/shm" : std::string("/tmp");
    dir = base + "/kvo-write-kill-" + std::to_string(getpid()) + "/";
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_TRUE(CreateDirectory(dir));
    ASSERT_TRUE(CreateDirectory(dir + "files"));
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Kills a child running `loop` (after its first `ready` write) `kills`
  // times at random moments; `check` runs after each kill.
  void KillOver(int kills, const std::function<void()> &loop, const std::function<void(int)> &check) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int k = 0; k < kills; ++k) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        if (write(ready[1], "s", 1) != 1) _exit(1);
        for (;;) loop();
      }
      close(ready[1]);
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1);
      close(ready[0]);
      usleep(static_cast<useconds_t>(delay(random)));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      check(k);
      if (HasFatalFailure()) return;
    }
  }
  std::string dir;
};

// A record-like file of a 240-byte name that began as a link to a file
// outside its folder.
TEST_F(WriteKill, ReplacedFileIsAlwaysOneWholeGeneration) {
  const std::string outside = dir + "victim.txt";
  ASSERT_TRUE(WriteFileAtomic(outside, "precious"));
  const std::string target = dir + "files/" + std::string(236, 'k') + ".KVE";
  ASSERT_EQ(symlink(outside.c_str(), target.c_str()), 0);
  int next = 0, last = -1, leftTemp = 0;
  KillOver(
      320,
      [&] {
        if (WriteFileAtomic(target, Generation(++next))) return;
        _exit(3);
      },
      [&](int kill) {
        struct stat st;
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        if (S_ISLNK(st.st_mode)) {
          ASSERT_LT(last, 0) << "kill " << kill << ": the link came back";
        } else {
          std::string bytes;
          ASSERT_TRUE(ReadWholeFile(target, bytes));
          const int n = WholeGeneration(bytes);
          ASSERT_GE(n, 0) << "kill " << kill << ": a torn file";
          ASSERT_GE(n, last) << "kill " << kill << ": an older file came back";
          last = n;
        }
        const int temps = TemporaryFiles(dir + "files/");
        leftTemp += temps > 0;
        ASSERT_LE(temps, 1) << "a later write removes what an earlier kill left";
        // The next child starts from the generation on disk.
        next = last < 0 ? 0 : last;
      });
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(outside, bytes));
  EXPECT_EQ(bytes, "precious");
  EXPECT_GT(last, 0) << "writes finished between the kills";
  std::printf("320 kills, last generation %d, %d left a temporary file\n", last, leftTemp);
}

// New files of their own names (album<n>.RCR holding generation n), each
// child going on from the names already there: every one is whole, and a
// taken name is refused without touching its file.
TEST_F(WriteKill, NewFilesAreWholeAndNeverReplaced) {
  const std::string folder = dir + "files/";
  auto name = [&](int n) { return folder + "album" + std::to_string(n) + ".RCR"; };
  int next = 0, checked = 0;
  KillOver(
      320,
      [&] {
        if (!WriteNewFileAtomic(name(next), Generation(next))) _exit(3);
        ++next;
      },
      [&](int kill) {
        // The names written since the last kill: each one whole.
        while (FileExists(name(checked))) {
          std::string bytes;
          ASSERT_TRUE(ReadWholeFile(name(checked), bytes));
          ASSERT_EQ(WholeGeneration(bytes), checked) << "kill " << kill << ": album" << checked;
          ++checked;
        }
        ASSERT_LE(TemporaryFiles(folder), 1);
        next = checked;
      });
  ASSERT_GT(checked, 0);
  std::string why;
  EXPECT_FALSE(WriteNewFileAtomic(name(0), "over it", &why));
  EXPECT_EQ(why, "the name is taken");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(name(0), bytes));
  EXPECT_EQ(WholeGeneration(bytes), 0);
  EXPECT_EQ(static_cast<int>(ListDirectory(folder, "*.RCR").size()), checked);
  std::printf("320 kills, %d new files written\n", checked);
}

}  // namespace
