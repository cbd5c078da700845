// The frame pacer on a stepped clock: frame deltas, and the limiter's waits that keep an even
// schedule, keep it through a slightly late frame and start it afresh after a stall.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/frame_pacer.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// Time moves only when a frame "works" or the pacer sleeps.
class SteppedTime : public engine::FramePacer::TimeSource {
 public:
  uint64_t now_ns() override { return now; }
  void sleep_ns(uint64_t duration) override {
    slept += duration;
    now += duration;
  }
  uint64_t now = 0;
  uint64_t slept = 0;
};

struct Frame {
  uint64_t work_ms;   // drawing time before the wait
  double delta;       // the delta the frame began with, in seconds
  uint64_t sleep_ms;  // the wait for its slot
};

// Runs the frames at the target rate and checks each frame's delta and wait.
void run(engine::FramePacer& pacer, SteppedTime& time, int target, const std::vector<Frame>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_NEAR(pacer.begin_frame(target), frames[i].delta, 1e-9);
    time.now += frames[i].work_ms * kMs;
    time.slept = 0;
    pacer.wait_for_slot(target);
    EXPECT_EQ(time.slept, frames[i].sleep_ms * kMs);
  }
}

TEST(FramePacer, HoldsTheRateKeepsTheScheduleWhenSlightlyLateAndRestartsAfterAStall) {
  SteppedTime time;
  engine::FramePacer pacer(time);
  // 20 frames per second: slots 50 ms apart.
  run(pacer, time, 20,
      {
          {10, 0.050, 0},   // the first frame: a nominal delta, and no schedule to wait for yet
          {10, 0.010, 40},  // waits out the rest of its slot
          {70, 0.050, 0},   // 20 ms late: no wait, and the schedule stays
          {10, 0.070, 20},  // so the next frame is shown earlier
          {200, 0.030, 0},  // a stall past the following slot
          {10, 0.200, 40},  // the schedule starts afresh from the stall's end
      });
}

TEST(FramePacer, RestartsForgetTheTimeAwayAndNoTargetMeansNoWaits) {
  SteppedTime time;
  engine::FramePacer pacer(time);
  run(pacer, time, 20, {{10, 0.050, 0}, {10, 0.010, 40}});
  time.now += 5000 * kMs;  // paused for five seconds
  pacer.restart();
  run(pacer, time, 20, {{10, 0.050, 0}, {10, 0.010, 40}});

  time.now += 30 * kMs;
  pacer.restart_delta();  // a new scene: only the delta starts again
  run(pacer, time, 20, {{10, 0.050, 10}});

  pacer.drop_schedule();  // vsync took over
  run(pacer, time, 20, {{10, 0.020, 0}});

  engine::FramePacer unpaced(time);
  run(unpaced, time, 0, {{10, 1.0 / 60.0, 0}, {25, 0.010, 0}, {5, 0.025, 0}});
}

}  // namespace
