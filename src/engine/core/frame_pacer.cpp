// Frame deltas and the limiter's schedule, in nanoseconds of the injected clock.
#include "engine/core/frame_pacer.h"

#include <chrono>
#include <thread>

namespace engine {

namespace {

constexpr uint64_t kSecond = 1'000'000'000;
constexpr double kNominalFrameSeconds = 1.0 / 60.0;

class SteadyTime : public FramePacer::TimeSource {
 public:
  uint64_t now_ns() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void sleep_ns(uint64_t duration) override {
    std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
  }
};

SteadyTime steady_time;

}  // namespace

FramePacer::FramePacer() : time_(&steady_time) {}

FramePacer::FramePacer(TimeSource& time) : time_(&time) {}

double FramePacer::begin_frame(int target_frame_rate) {
  const uint64_t now = time_->now_ns();
  // Without a previous begin time the delta is nominal, e.g. 0.02 s at a target of 50. A measured
  // delta is not capped here.
  const double delta = !last_begin_ ? (target_frame_rate > 0 ? 1.0 / target_frame_rate : kNominalFrameSeconds)
                                    : static_cast<double>(now - *last_begin_) / static_cast<double>(kSecond);
  last_begin_ = now;
  return delta;
}

void FramePacer::wait_for_slot(int target_frame_rate) {
  // Forgetting the deadline lets a later positive rate start a new schedule, and leaving here
  // keeps zero out of the division below.
  if (target_frame_rate <= 0) {
    drop_schedule();
    return;
  }
  const uint64_t period = kSecond / static_cast<uint64_t>(target_frame_rate);
  uint64_t now = time_->now_ns();
  // The first call after a reset has no deadline, so it only sets one and does not wait. The
  // comparison also keeps the unsigned subtraction from wrapping.
  if (next_deadline_ && now < *next_deadline_) {
    time_->sleep_ns(*next_deadline_ - now);
    // A sleep may overrun, so lateness is judged by the actual wake time. With a 20 ms period and
    // a deadline of 100 ms, waking at 105 gives 120 next, while waking at 125 gives 145.
    now = time_->now_ns();
  }
  // Keep the schedule when slightly late; start afresh after a long stall instead of racing.
  next_deadline_ =
      (!next_deadline_ || now > *next_deadline_ + period) ? now + period : *next_deadline_ + period;
}

}  // namespace engine
