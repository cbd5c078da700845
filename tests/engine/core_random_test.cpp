// The seeded random source: half-open ranges, uniformity, determinism.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/random.h"

namespace {

TEST(Random, RangeIsHalfOpenAndUniform) {
  engine::Random random(42);
  std::map<int, int> counts;
  const int draws = 90000;
  // A value enters the map only when it is drawn, so the map's size is the number of distinct
  // values.
  for (int i = 0; i < draws; ++i) ++counts[random.range(1, 10)];
  ASSERT_EQ(counts.size(), 9u) << "1 to 9, never 10";
  EXPECT_EQ(counts.begin()->first, 1);
  EXPECT_EQ(counts.rbegin()->first, 9);
  // 90000 / 9 gives 10000 expected draws per value, and 5% allows 9500 to 10500.
  for (auto [value, count] : counts) EXPECT_NEAR(count, draws / 9, draws / 9 * 0.05) << value;
}

TEST(Random, EmptyRangeGivesItsStart) {
  engine::Random random(1);
  EXPECT_EQ(random.range(5, 5), 5);
  EXPECT_EQ(random.range(5, 2), 5);
}

TEST(Random, SameSeedSameSequence) {
  engine::Random a(7), b(7), c(8);
  // Two seeds may agree on single draws, so one difference in 100 is enough.
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.range(0, 1000);
    EXPECT_EQ(x, b.range(0, 1000));
    differs |= x != c.range(0, 1000);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
