// Frame-time bookkeeping in logarithmic buckets, and its summary.
#include "app/game/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

void FrameStats::window_shown() {
  window_shown_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - program_start_).count();
}

namespace {

// Buckets from 1 µs to 10 s, each 0.5 % wider than the one before (3,232 of them); faster frames
// count in the first, slower ones in the last (which reports the worst frame).
constexpr double kFirstMs = 0.001;
constexpr double kStep = 1.005;
const double kLogStep = std::log(kStep);
const size_t kBuckets = static_cast<size_t>(std::ceil(std::log(10000.0 / kFirstMs) / kLogStep));

size_t bucket_of(double ms) {
  if (!(ms > kFirstMs)) return 0;
  return std::min(kBuckets - 1, static_cast<size_t>(std::log(ms / kFirstMs) / kLogStep));
}

// The middle of a bucket, geometrically.
double middle_of(size_t bucket) { return kFirstMs * std::pow(kStep, static_cast<double>(bucket) + 0.5); }

}  // namespace

void FrameStats::frame_done() {
  const auto now = Clock::now();
  if (last_ == Clock::time_point{})
    first_frame_ms_ = std::chrono::duration<double, std::milli>(now - program_start_).count();
  else
    frame_took(std::chrono::duration<double, std::milli>(now - last_).count());
  last_ = now;
}

void FrameStats::frame_took(double ms) {
  if (buckets_.empty()) buckets_.assign(kBuckets, 0);
  ++buckets_[bucket_of(ms)];
  ++timed_frames_;
  total_ms_ += ms;
  max_ms_ = std::max(max_ms_, ms);
}

// The time of the frame at `rank` (0: the fastest) in sorted order, to the bucket's width.
double FrameStats::at_rank(uint64_t rank) const {
  uint64_t seen = 0;
  for (size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
    seen += buckets_[bucket];
    // The last bucket holds every frame past its start: the worst frame stands for them.
    if (seen > rank) return bucket + 1 == buckets_.size() ? max_ms_ : std::min(middle_of(bucket), max_ms_);
  }
  return max_ms_;
}

nlohmann::json FrameStats::summary() const {
  nlohmann::json out = {{"frames", timed_frames_ + (last_ == Clock::time_point{} ? 0 : 1)},
                        {"first_frame_ms", first_frame_ms_}};
  if (window_shown_ms_ > 0.0) out["window_shown_ms"] = window_shown_ms_;
  if (timed_frames_ == 0) return out;
  auto at = [&](double share) {
    return at_rank(
        std::min(timed_frames_ - 1, static_cast<uint64_t>(share * static_cast<double>(timed_frames_))));
  };
  out["fps"] = total_ms_ > 0.0 ? 1000.0 * static_cast<double>(timed_frames_) / total_ms_ : 0.0;
  out["median_ms"] = at(0.5);
  out["p99_ms"] = at(0.99);
  out["max_ms"] = max_ms_;
  // The frame times by bucket (its middle, to the microsecond, and how many frames), slowest
  // bucket last, for histograms (bench/record draws one).
  nlohmann::json histogram = nlohmann::json::array();
  for (size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
    if (buckets_[bucket] == 0) continue;
    const double ms = bucket + 1 == buckets_.size() ? max_ms_ : std::min(middle_of(bucket), max_ms_);
    histogram.push_back({std::round(ms * 1000.0) / 1000.0, buckets_[bucket]});
  }
  out["histogram_ms"] = std::move(histogram);
  return out;
}

}  // namespace app
