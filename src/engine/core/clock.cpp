// Frame-time bookkeeping: the capped delta, the frame clock and the fixed-step accumulator.
#include "engine/core/clock.h"

#include <algorithm>

namespace engine {

int Clock::begin_frame(float real_delta) {
  real_delta_time_ = std::clamp(real_delta, 0.0f, kMaxFrameDelta);
  ++frame_count_;
  frame_paused_ = paused_;
  if (frame_paused_) {
    delta_time_ = 0.0f;
    return 0;
  }
  delta_time_ = real_delta_time_;
  // Headless frames are exactly 1/45 s; the float constant alone would drift by a microsecond a minute.
  const double delta = real_delta == kHeadlessFrameDelta ? 1.0 / 45.0 : double{delta_time_};
  time_ += delta;
  accumulator_ += delta;
  int steps = 0;
  // A small tolerance keeps 0.02 s steps from drifting out of phase through float rounding.
  const double epsilon = 1e-9;
  while (fixed_delta_time_ > 0.0f && accumulator_ + epsilon >= fixed_delta_time_) {
    accumulator_ -= fixed_delta_time_;
    ++steps;
  }
  if (accumulator_ < 0.0) accumulator_ = 0.0;
  return steps;
}

}  // namespace engine
