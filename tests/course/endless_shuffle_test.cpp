// The endless shuffle over many draws with a fixed seed: the game
// generator's indices are uniform over 0 to n - 1, and where each chart ends
// up follows the law of 2n random swaps (a chart stays where it was with
// probability 1/n + (1 - 1/n) (1 - 2/n)^2n, and lands on each other place
// with 1/n - (1 - 2/n)^2n / n), checked by chi-square for every starting
// place. Fewer swaps, a skewed index or a lost record fail it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "course/course.h"
#include "platform/random.h"

namespace {

// Chi-square limits at the 0.1 % level for 1, 6 and 7 degrees of freedom.
constexpr double kChi1 = 10.83, kChi6 = 22.46, kChi7 = 24.32;

double ChiSquare(const std::vector<long> &observed, const std::vector<double> &expected) {
  double chi = 0;
  for (size_t i = 0; i < observed.size(); ++i) {
    const double d = static_cast<double>(observed[i]) - expected[i];
    chi += d * d / expected[i];
  }
  return chi;
}

// counts[p][q]: how often the record that started at p ended at q.
std::vector<std::vector<long>> Shuffles(int n, int draws) {
  std::vector<std::vector<long>> counts(n, std::vector<long>(n, 0));
  for (int d = 0; d < draws; ++d) {
    endlessList.assign(static_cast<size_t>(n), SongHeader{});
    for (int p = 0; p < n; ++p) endlessList[static_cast<size_t>(p)].playLevel = static_cast<int8_t>(p);
    ShuffleEndlessList();
    std::vector<int> seen(n, 0);
    for (int q = 0; q < n; ++q) {
      const int p = endlessList[static_cast<size_t>(q)].playLevel;
      ++seen[p];
      ++counts[p][q];
    }
    for (int p = 0; p < n; ++p) EXPECT_EQ(seen[p], 1) << "every record stays once in the list";
  }
  endlessList.clear();
  return counts;
}

TEST(EndlessShuffle, IndicesAreUniform) {
  SeedGameRandom(20261218);
  constexpr int n = 7, draws = 70000;
  std::vector<long> hits(n, 0);
  for (int d = 0; d < draws; ++d) {
    const int i = GameRandomBelow(n);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, n);
    ++hits[i];
  }
  EXPECT_LT(ChiSquare(hits, std::vector<double>(n, double(draws) / n)), kChi6);
}

TEST(EndlessShuffle, PlacesFollowTwoNRandomSwaps) {
  SeedGameRandom(4711);
  constexpr int n = 8, draws = 40000;
  const double fade = std::pow(1.0 - 2.0 / n, 2 * n);
  const auto counts = Shuffles(n, draws);
  for (int p = 0; p < n; ++p) {
    std::vector<double> expected(n);
    for (int q = 0; q < n; ++q) expected[q] = draws * (1.0 / n + fade * ((p == q ? 1.0 : 0.0) - 1.0 / n));
    EXPECT_LT(ChiSquare(counts[p], expected), kChi7) << "from place " << p;
  }
  // Every chart is about as likely at every place: within e^-4 of 1/n.
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) EXPECT_NEAR(double(counts[p][q]) / draws, 1.0 / n, 0.02) << p << " -> " << q;
}

TEST(EndlessShuffle, TwoChartsComeInEitherOrderAndOneStays) {
  SeedGameRandom(99);
  constexpr int draws = 20000;
  const auto two = Shuffles(2, draws);
  // Four swaps of two: each order equally likely.
  EXPECT_LT(ChiSquare(two[0], {draws / 2.0, draws / 2.0}), kChi1);
  const auto one = Shuffles(1, 10);
  EXPECT_EQ(one[0][0], 10);
  endlessList.clear();
  ShuffleEndlessList();  // an empty list stays empty
  EXPECT_TRUE(endlessList.empty());
}

}  // namespace
