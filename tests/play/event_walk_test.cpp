// The frame's event walk visits only the events that can change; walking
// every event of the window every frame is its reference. Random dense charts
// (tempo changes, stops, long notes, notes sharing a place) are played twice
// with the same random presses and autoplay switches, once each way, and
// every frame must leave the same candidates, counts and clock.
#include "play_harness.h"

#include <random>
#include <sstream>

#include "settings/settings.h"

namespace playtest {
namespace {

struct FrameRecord {
  uint32_t position;
  int32_t combo, gauge, raw;
  std::array<int32_t, 6> counts;
  std::array<std::array<int32_t, 6>, 16> candidates;
  bool operator==(const FrameRecord &) const = default;
};

std::string Base36(int v) {
  const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {digits[v / 36], digits[v % 36]};
}

// A chart of `measures` measures whose every lane channel holds a random
// pattern of up to 32 places, with tempo changes and stops now and then.
std::string RandomChart(std::mt19937 &random, int measures) {
  std::ostringstream text;
  text << "#PLAYER 1\n#BPM 150\n#LNTYPE 1\n";
  for (int i = 1; i <= 8; ++i) text << "#WAV" << Base36(i) << " k.wav\n";
  // Tempo changes up to an extreme one, whose runs move the clock past the
  // next change within a frame.
  text << "#BPM01 90\n#BPM02 400\n#BPM03 90000\n#STOP01 48\n#STOP02 8\n";
  auto pattern = [&](int places, int percent, int ids) {
    std::string data;
    for (int p = 0; p < places; ++p) {
      data += static_cast<int>(random() % 100) < percent ? Base36(1 + static_cast<int>(random() % ids)) : "00";
    }
    return data;
  };
  static constexpr int kLanes[] = {11, 12, 13, 14, 15, 16, 18, 19};
  for (int m = 1; m <= measures; ++m) {
    char head[8];
    for (int lane : kLanes) {
      std::snprintf(head, sizeof head, "#%03d%02d", m, lane);
      text << head << ":" << pattern(random() % 2 ? 16 : 32, 35, 8) << "\n";
      // The same channel again: notes that share a place with the first.
      if (random() % 4 == 0) text << head << ":" << pattern(16, 20, 8) << "\n";
    }
    if (random() % 3 == 0) {
      std::snprintf(head, sizeof head, "#%03d%02d", m, 50 + kLanes[random() % 8] % 10);
      text << head << ":" << "0" << (1 + random() % 8) << "000000" << "0" << (1 + random() % 8) << "\n";
    }
    std::snprintf(head, sizeof head, "#%03d01", m);
    text << head << ":" << pattern(8, 30, 8) << "\n";
    if (random() % 3 == 0) {
      std::snprintf(head, sizeof head, "#%03d08", m);
      text << head << ":" << pattern(random() % 2 ? 4 : 64, 40, 3) << "\n";
    }
    if (random() % 4 == 0) {
      std::snprintf(head, sizeof head, "#%03d09", m);
      text << head << ":" << pattern(4, 40, 2) << "\n";
    }
  }
  return text.str();
}

class EventWalk : public PlayHarness {
 protected:
  void TearDown() override {
    SetFullEventWalk(false);
    judgeOffsetMs = 0;
    PlayHarness::TearDown();
  }

  // Plays `text` to its end with the presses `seed` draws, one record a frame.
  std::vector<FrameRecord> Play(const std::string &text, unsigned seed, bool full) {
    SetFullEventWalk(full);
    HeadlessSetClock(100000);
    HeadlessResetInput();
    ResetInputState();
    EXPECT_TRUE(OpenInput());
    EXPECT_NE(Load(text), nullptr);
    std::vector<FrameRecord> frames;
    if (!chart) return frames;
    SetupSinglePlay(chart);
    Start(kStatePlay);
    std::mt19937 presses(seed);
    std::array<bool, 8> down{};
    for (int limit = 40000; Playing() && limit > 0; --limit) {
      const unsigned roll = presses() % 1000;
      const int lane = static_cast<int>(presses() % 8);
      // Now and then a press or release at random, more often a press
      // aimed at the lane's nearest note.
      const bool aimed = !down[lane] && runningPlay.candidates[lane].distance < static_cast<int32_t>(presses() % 64);
      if (roll < 30 || (aimed && roll < 500)) {
        down[lane] ? Up(lane) : Down(lane);
        down[lane] = !down[lane];
      } else if (roll == 999) {
        HeadlessKeyDown(kAutoplayKey);  // autoplay mode of the first player's lanes, on and off
      } else if (roll == 998) {
        HeadlessKeyUp(kAutoplayKey);
      }
      Frame();
      FrameRecord r{};
      r.position = runningPlay.playPosition;
      r.combo = playStats[kStatCombo];
      r.gauge = playStats[kStatGauge];
      r.raw = playStats[kStatRaw];
      for (int j = 1; j <= 6; ++j) r.counts[j - 1] = Count(j);
      for (int lane = 0; lane < 16; ++lane) {
        const Candidate &c = runningPlay.candidates[lane];
        r.candidates[lane] = {c.distance, c.sound, c.lock, c.eventIndex, c.longNoteIndex, c.isLongNote};
      }
      frames.push_back(r);
    }
    EXPECT_FALSE(Playing()) << "the play did not end";
    return frames;
  }
};

TEST_F(EventWalk, QuickWalkMatchesTheFullWalkFrameByFrame) {
  Wav("k.wav", 5, 800);
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    const std::string text = RandomChart(random, 6);
    const std::vector<FrameRecord> quick = Play(text, seed, false);
    const std::vector<FrameRecord> full = Play(text, seed, true);
    ASSERT_GT(quick.size(), 1000u);
    ASSERT_EQ(quick.size(), full.size()) << "seed " << seed;
    size_t judged = 0;
    for (size_t f = 0; f < quick.size(); ++f) {
      ASSERT_TRUE(quick[f] == full[f]) << "seed " << seed << ", frame " << f << " at tick " << full[f].position;
    }
    for (int32_t n : quick.back().counts) judged += static_cast<size_t>(n);
    EXPECT_GT(judged, 50u) << "seed " << seed << ": the presses should meet notes";
    EXPECT_GT(quick.back().counts[0] + quick.back().counts[1], 0) << "seed " << seed << ": some hits";
    EXPECT_GT(quick.back().counts[5], 0) << "seed " << seed << ": some misses";
  }
}

// A judge offset moves the candidates and the miss line of both walks alike,
// ahead of the clock and behind it.
TEST_F(EventWalk, QuickWalkMatchesTheFullWalkWithAJudgeOffset) {
  Wav("k.wav", 5, 800);
  for (const auto &[seed, offset] : {std::pair{7u, 45}, std::pair{6u, -70}}) {
    judgeOffsetMs = offset;
    std::mt19937 random(seed);
    const std::string text = RandomChart(random, 6);
    const std::vector<FrameRecord> quick = Play(text, seed, false);
    const std::vector<FrameRecord> full = Play(text, seed, true);
    ASSERT_GT(quick.size(), 1000u);
    ASSERT_EQ(quick.size(), full.size()) << "seed " << seed;
    for (size_t f = 0; f < quick.size(); ++f) {
      ASSERT_TRUE(quick[f] == full[f]) << "offset " << offset << ", frame " << f << " at tick " << full[f].position;
    }
    EXPECT_GT(quick.back().counts[0] + quick.back().counts[1], 0) << "offset " << offset << ": some hits";
    EXPECT_GT(quick.back().counts[5], 0) << "offset " << offset << ": some misses";
  }
}

}  // namespace
}  // namespace playtest
