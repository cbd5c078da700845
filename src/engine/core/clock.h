// The virtual clock that drives a scene: frame delta (capped), the frame clock that schedules
// use, the fixed physics step and its accumulator, and the frame-rate settings that the game
// sets and the window layer applies. Nothing here reads the wall clock.
//
// Game time can be paused (a pause menu): from the next frame on, frames still run (input, the
// UI, frame hooks, drawing) but game time stands still: no fixed step, no scheduled call, the
// frame clock and the accumulator keep their values and delta_time() reads 0. Only
// real_delta_time() follows real time, for what must move while paused (the UI). Resuming goes
// on from exactly where game time stopped.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
 public:
  static constexpr float kMaxFrameDelta = 0.25f;
  static constexpr float kHeadlessFrameDelta = 1.0f / 45.0f;

  // The frame's game-time delta: 0 in a paused frame.
  float delta_time() const { return delta_time_; }
  // The frame's delta in real time (capped), also while game time is paused.
  float real_delta_time() const { return real_delta_time_; }
  float fixed_delta_time() const { return fixed_delta_time_; }
  void set_fixed_delta_time(float seconds) { fixed_delta_time_ = seconds; }
  // Seconds of frame time since the scene began; the clock schedules use.
  double time() const { return time_; }
  uint64_t frame_count() const { return frame_count_; }
  // Fixed steps run so far.
  uint64_t fixed_step_count() const { return fixed_step_count_; }

  int target_frame_rate() const { return target_frame_rate_; }
  void set_target_frame_rate(int frames_per_second) { target_frame_rate_ = frames_per_second; }
  int vsync_count() const { return vsync_count_; }
  void set_vsync_count(int count) { vsync_count_ = count; }

  // Pauses or resumes game time; takes effect when the next frame begins.
  void set_paused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  // Whether game time stood still in the current frame (it was paused when the frame began).
  bool frame_paused() const { return frame_paused_; }

  // Frame loop internals: starts a frame with the given real delta (capped) and returns how
  // many fixed steps it runs.
  int begin_frame(float real_delta);
  void count_fixed_step() { ++fixed_step_count_; }

 private:
  float delta_time_ = 0.0f;
  float real_delta_time_ = 0.0f;
  bool paused_ = false;
  bool frame_paused_ = false;
  float fixed_delta_time_ = 0.02f;
  double time_ = 0.0;
  double accumulator_ = 0.0;
  uint64_t frame_count_ = 0;
  uint64_t fixed_step_count_ = 0;
  int target_frame_rate_ = -1;
  int vsync_count_ = 1;
};

}  // namespace engine
