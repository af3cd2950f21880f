// A save killed at any moment leaves the record whole: a child process saves
// in a loop and is killed with SIGKILL over and over; after each kill the
// record holds the ranking of the last finished save, entire.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "app/app_state.h"
#include "gfx/gfx.h"
#include "chart/chart.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "records/records.h"
#include "settings/option_block.h"

namespace {

PlayStats StatsFor(int32_t score) {
  PlayStats s{};
  s[kStatMaxRaw] = s[kStatScoreBase] = 200000;
  s[kStatRaw] = score;
  s[kStatSaveAllowed] = 1;
  s[kStatNotes] = 3;
  s[StatCountSlot(kYell, 0)] = 3;
  return s;
}

// Save number n (play count n) scores 10 n, so it always takes place 1 and
// the ranking after n saves is 10 n, 10 (n - 1), ... down to SCORE/11.
void SaveNext(Chart *chart) {
  RecordSummary summary;
  ReadRecordSummary(chart->header.scorePath.data(), summary);
  chart->header.playCount = summary.playCount;
  SaveChartRecord(StatsFor((summary.playCount + 1) * 10), chart);
}

int TemporaryFiles(const std::string &dir) {
  int n = 0;
  for (const DirEntry &e : ListDirectory(dir, "*.tmp*")) n += !e.isDirectory;
  return n;
}

// One record, its chart and the child saving it.
struct Lane {
  std::string dir, record;
  Chart *chart = nullptr;
  uint64_t id = 0;
  int32_t lastCount = 0;
  pid_t child = -1;
  int ready = -1;
};

// Checks the record after a kill: the ranking of exactly the saves counted.
void CheckWhole(Lane &lane, int kill) {
  ProfileDocument doc;
  ASSERT_TRUE(LoadProfile(lane.record, doc));
  std::string v;
  ASSERT_TRUE(ProfileGet(doc, "INFO", "PLAYCOUNT", v));
  const int32_t n = ProfileTextToInt(v);
  ASSERT_GE(n, lane.lastCount) << "a save is never undone";
  lane.lastCount = n;
  ASSERT_TRUE(ProfileGet(doc, "INFO", "BEMUSICID", v));
  ASSERT_EQ(v, ContentIdText(lane.id));
  for (int k = 1; k <= 12; ++k) {
    const bool present = ProfileGet(doc, "SCORE", std::to_string(k), v);
    if (k > n || k == 12) {
      ASSERT_FALSE(present) << "kill " << kill << ": SCORE/" << k << " after " << n << " saves";
      continue;
    }
    ASSERT_TRUE(present) << "kill " << kill << ": SCORE/" << k << " after " << n << " saves";
    RankingEntry e;
    ASSERT_TRUE(ParseRankingLine(v, lane.id, e)) << v;
    ASSERT_EQ(e.score, (n - k + 1) * 10) << "kill " << kill << ", place " << k;
  }
  ASSERT_FALSE(ProfileGet(doc, "ERROR", "1", v)) << "nothing was ever invalid";
}

TEST(RecordKill, EveryKillLeavesTheOldOrTheNewRecordWhole) {
  // In memory when the machine has a tmpfs: a killed process loses no page
  // cache, so what is tested (rename over the old file) is the same, and the
  // thousand kills take seconds instead of a minute of fsync.
  const std::string base = DirectoryExists("/dev/shm") ? "/dev/shm" : std::string(KVO_BINARY_DIR);
  options.scoreFolder = 0;
  options.name = {'K', 'I', 'L', 'L', 0};
  unrankedCounter = 0;
  // Four records saved by four children at once, so the waits for the
  // children overlap; each is killed and checked on its own.
  constexpr int kLanes = 4;
  Lane lanes[kLanes];
  int64_t saveUs = 0;
  for (int l = 0; l < kLanes; ++l) {
    Lane &lane = lanes[l];
    lane.dir = base + "/kvo-records-kill-" + std::to_string(getpid()) + "-" + std::to_string(l) + "/";
    std::system(("rm -rf '" + lane.dir + "'").c_str());
    ASSERT_TRUE(CreateDirectory(lane.dir));
    const std::string chartPath = lane.dir + "k.bms";
    ASSERT_TRUE(WriteFileAtomic(chartPath, "#TITLE kill\n#BPM 120\n#00111:01\n#WAV01 l" + std::to_string(l) + "\n"));
    lane.chart = LoadChart(chartPath, false, ChartOptionsOf(options, playModifiers, scoreFolder), GameChartRandom());
    ASSERT_NE(lane.chart, nullptr);
    lane.record = lane.chart->header.scorePath.data();
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(chartPath, bytes));
    lane.id = ChartContentId(bytes);
    // How long one save takes here, so the kills can be spread over it.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) SaveNext(lane.chart);
    saveUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 20;
    lane.lastCount = 20;
  }
  saveUs /= kLanes;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int64_t> delay(0, 3 * saveUs);

  int kills = 0, tempsSeen = 0;
  const auto start = std::chrono::steady_clock::now();
  while (kills < 1000) {
    // Each child says when its first save is done; the kill then falls at a
    // random moment of the saves that follow.
    for (Lane &lane : lanes) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      lane.child = fork();
      ASSERT_GE(lane.child, 0);
      if (lane.child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        SaveNext(lane.chart);
        if (write(ready[1], "s", 1) != 1) _exit(1);
        for (;;) SaveNext(lane.chart);
      }
      close(ready[1]);
      lane.ready = ready[0];
    }
    for (Lane &lane : lanes) {
      char byte;
      ASSERT_EQ(read(lane.ready, &byte, 1), 1);
      close(lane.ready);
    }
    for (Lane &lane : lanes) {
      usleep(static_cast<useconds_t>(delay(random) / kLanes));
      kill(lane.child, SIGKILL);
    }
    for (Lane &lane : lanes) {
      int status = 0;
      waitpid(lane.child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      ++kills;
      const int temps = TemporaryFiles(lane.dir);
      tempsSeen += temps > 0;
      ASSERT_LE(temps, 1) << "a later save removes what an earlier kill left";
      CheckWhole(lane, kills);
      if (HasFatalFailure()) return;
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The kills fell inside saves (a temporary file was left) and between them
  // (saves kept finishing: each child finished at least one).
  int finished = 0;
  for (const Lane &lane : lanes) finished += lane.lastCount;
  EXPECT_GT(tempsSeen, 0);
  EXPECT_GE(finished, kLanes * 20 + kills);
  std::printf("%d kills in %lld ms, one save %lld us, %d left a temporary file, %d saves finished\n", kills,
              static_cast<long long>(ms), static_cast<long long>(saveUs), tempsSeen, finished);
  for (Lane &lane : lanes) {
    FreeChart(lane.chart);
    std::system(("rm -rf '" + lane.dir + "'").c_str());
  }
}

}  // namespace
