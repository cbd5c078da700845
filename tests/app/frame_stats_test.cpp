// The --frame-stats summary from its bounded buckets: the count, mean frame rate and worst frame
// exact, the median and 99th percentile within the half-percent width of a bucket, the histogram
// holding every frame, for a few shapes of frame times (steady, a few hitches, spread out, very fast and very
// slow frames).
#include "app/game/frame_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shape {
  const char* name;
  std::vector<double> frames_ms;
  double median_ms;
  double p99_ms;
};

std::vector<double> repeated(double ms, int count) {
  return std::vector<double>(static_cast<size_t>(count), ms);
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<double> spread(int count) {
  std::vector<double> frames;
  for (int i = 1; i <= count; ++i) frames.push_back(static_cast<double>(i));
  return frames;
}

TEST(FrameStatsTest, TheSummaryIsExactWhereItCanBeAndWithinHalfAPercentElsewhere) {
  const std::vector<Shape> shapes = {
      {"steady", repeated(22.2, 500), 22.2, 22.2},
      {"a few hitches", joined(repeated(22.2, 990), repeated(100.0, 10)), 22.2, 100.0},
      {"spread out", spread(1000), 501.0, 991.0},
      {"very fast and very slow", joined(repeated(0.0001, 60), repeated(25000.0, 40)), 0.001, 25000.0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    app::FrameStats stats(app::FrameStats::Clock::now());
    double total = 0.0;
    double worst = 0.0;
    for (double ms : shape.frames_ms) {
      stats.frame_took(ms);
      total += ms;
      worst = std::max(worst, ms);
    }
    const nlohmann::json summary = stats.summary();
    EXPECT_EQ(summary["frames"], shape.frames_ms.size());
    EXPECT_NEAR(summary["fps"].get<double>(), 1000.0 * static_cast<double>(shape.frames_ms.size()) / total,
                1e-9 * summary["fps"].get<double>());
    EXPECT_EQ(summary["max_ms"], worst);
    // The histogram holds every frame once, in rising buckets, the slowest near the worst frame.
    uint64_t counted = 0;
    double previous = -1.0;
    for (const nlohmann::json& bucket : summary["histogram_ms"]) {
      EXPECT_GT(bucket[0].get<double>(), previous);
      previous = bucket[0].get<double>();
      counted += bucket[1].get<uint64_t>();
    }
    EXPECT_EQ(counted, shape.frames_ms.size());
    EXPECT_NEAR(previous, worst, 0.005 * worst);
    EXPECT_NEAR(summary["median_ms"].get<double>(), shape.median_ms, 0.005 * shape.median_ms);
    EXPECT_NEAR(summary["p99_ms"].get<double>(), shape.p99_ms, 0.005 * shape.p99_ms);
  }
}

TEST(FrameStatsTest, TheFirstFrameIsTimedFromTheProgramStartAndCountedApart) {
  const auto start = app::FrameStats::Clock::now();
  app::FrameStats stats(start);
  EXPECT_EQ(stats.summary(), (nlohmann::json{{"frames", 0}, {"first_frame_ms", 0.0}}));
  stats.frame_done();
  stats.frame_done();
  const nlohmann::json summary = stats.summary();
  EXPECT_EQ(summary["frames"], 2);
  EXPECT_GE(summary["first_frame_ms"].get<double>(), 0.0);
  EXPECT_TRUE(summary.contains("p99_ms")) << "one frame after the first was timed";
}

}  // namespace
