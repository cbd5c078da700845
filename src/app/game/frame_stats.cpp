// Frame-time bookkeeping and its summary.
#include "app/game/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace app {

void FrameStats::frame_done() {
  const auto now = Clock::now();
  if (last_ == Clock::time_point{})
    first_frame_ms_ = std::chrono::duration<double, std::milli>(now - program_start_).count();
  else
    frame_ms_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
  last_ = now;
}

nlohmann::json FrameStats::summary() const {
  nlohmann::json out = {{"frames", frame_ms_.size() + (last_ == Clock::time_point{} ? 0 : 1)},
                        {"first_frame_ms", first_frame_ms_}};
  if (frame_ms_.empty()) return out;
  std::vector<double> sorted = frame_ms_;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double share) { return sorted[std::min(sorted.size() - 1, size_t(share * sorted.size()))]; };
  const double total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  out["fps"] = 1000.0 * sorted.size() / total;
  out["median_ms"] = at(0.5);
  out["p99_ms"] = at(0.99);
  out["max_ms"] = sorted.back();
  // Every frame's time in order, to the microsecond, for histograms (bench/record draws one).
  nlohmann::json frames = nlohmann::json::array();
  for (const double ms : frame_ms_) frames.push_back(std::round(ms * 1000.0) / 1000.0);
  out["frame_ms"] = std::move(frames);
  return out;
}

}  // namespace app
