// `--frame-stats PATH`: wall-clock time of every frame, written at exit as one JSON object
// (frame count, mean frames per second, median, 99th percentile and worst frame time in ms, the
// time from program start to the first frame on screen, and the list of every frame's time).
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

class FrameStats {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FrameStats(Clock::time_point program_start) : program_start_(program_start) {}

  void frame_done();
  nlohmann::json summary() const;

 private:
  Clock::time_point program_start_;
  Clock::time_point last_{};
  double first_frame_ms_ = 0.0;
  std::vector<double> frame_ms_;
};

}  // namespace app
