// Frame timing of a loop that runs in real time: each frame's delta (the real time since the
// previous frame began) and, when the display does not pace frames itself (no vsync), the wait
// that holds the target frame rate. A finished frame waits for its slot before it is shown, so
// frames reach the screen evenly however long each took to draw; a slightly late frame keeps
// the schedule, and after a long stall the schedule starts afresh instead of racing to catch up.
// The clock is injected, so tests can step it.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

class FramePacer {
 public:
  class TimeSource {
   public:
    virtual ~TimeSource() = default;
    // A monotonic time in nanoseconds.
    virtual uint64_t now_ns() = 0;
    virtual void sleep_ns(uint64_t duration) = 0;
  };

  // On the steady clock.
  FramePacer();
  // On `time`, which outlives the pacer.
  explicit FramePacer(TimeSource& time);

  // The delta of the frame that begins now, in seconds: the time since the previous frame began,
  // or one period of the target rate (1/60 s without one) for the first frame after a restart.
  double begin_frame(int target_frame_rate);
  // Once the frame is drawn, waits for its slot at the target rate (none when it is not positive).
  void wait_for_slot(int target_frame_rate);
  // The display paces the frames (vsync) or there is no target rate: no schedule to keep.
  void drop_schedule() { next_deadline_.reset(); }

  // The next frame has a nominal delta (a new scene was installed).
  void restart_delta() { last_begin_.reset(); }
  // Back from a pause: the time away neither counts as a delta nor makes the schedule late.
  void restart() {
    restart_delta();
    drop_schedule();
  }

 private:
  TimeSource* time_;
  std::optional<uint64_t> last_begin_;
  std::optional<uint64_t> next_deadline_;
};

}  // namespace engine
