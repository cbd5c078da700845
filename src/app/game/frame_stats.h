// `--frame-stats PATH`: wall-clock time of every frame, written at exit as one JSON object
// (frame count, mean frames per second, median, 99th percentile and worst frame time in ms, the
// time from program start to the window's first picture, the sky, and to the first frame on
// screen). Frame times are counted in buckets half a percent wide, so the memory stays the same
// however long the game runs (the median and 99th percentile are exact to that half percent; the
// count, mean and worst frame are exact), and the frame-time histogram of those buckets.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

class FrameStats {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FrameStats(Clock::time_point program_start) : program_start_(program_start) {}

  // The window is open and shows its first picture.
  void window_shown();
  void frame_done();
  // One frame after the first took `ms` (what frame_done() measures).
  void frame_took(double ms);
  nlohmann::json summary() const;

 private:
  double at_rank(uint64_t rank) const;

  Clock::time_point program_start_;
  Clock::time_point last_{};
  double window_shown_ms_ = 0.0;
  double first_frame_ms_ = 0.0;
  std::vector<uint32_t> buckets_;  // frames by time, made at the first frame timed
  uint64_t timed_frames_ = 0;
  double total_ms_ = 0.0;
  double max_ms_ = 0.0;
};

}  // namespace app
