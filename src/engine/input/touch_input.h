// The touch list that the game reads. The event source (mouse, SDL finger events), a replay
// or a test injects raw touch events; at the start of each frame they become the touches that
// the frame's physics steps see.
//
// Began and ended phases are never lost: when a frame runs no physics step, the phase carries
// over to the next frame that does. Every physics step of one frame sees the same touches.
// A finger that is down and did not move this frame reads as stationary.
#pragma once

#include <deque>
#include <glm/vec2.hpp>
#include <vector>

namespace engine {

enum class TouchPhase { began, moved, stationary, ended, canceled };

const char* touch_phase_name(TouchPhase phase);  // "Began", "Moved", ...

struct Touch {
  int index = 0;
  TouchPhase phase = TouchPhase::began;
  glm::vec2 position{0.0f};  // screen pixels, origin at the bottom left, y up
};

class TouchInput {
 public:
  // Injection (any source, main thread): a finger goes down, moves, lifts or is cancelled.
  void press(int index, glm::vec2 position);
  void move(int index, glm::vec2 position);
  void release(int index, glm::vec2 position);
  void cancel(int index, glm::vec2 position);

  // Touches as the current frame's physics steps see them, ordered by index.
  const std::vector<Touch>& touches() const { return touches_; }
  int touch_count() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int i) const { return touches_[i]; }

  // The events injected since the previous frame, in order (what the UI hit-tests).
  const std::vector<Touch>& frame_events() const { return frame_events_; }
  // Fingers down now, with their latest positions.
  std::vector<Touch> fingers_down() const;

  // Frame loop: builds this frame's touches from the events injected since the last frame.
  void begin_frame();
  // Frame loop: the frame ran `steps` physics steps; phases seen by at least one step are consumed.
  void end_fixed_steps(int steps);
  // Frame loop, in a frame of paused game time: the phases injected so far never reach a physics
  // step. A finger still down is seen by the next step as beginning where it is now; lifted
  // fingers are forgotten.
  void hold_through_pause();

  // Screen size in pixels, for sources that need it (the window sets it).
  glm::vec2 screen_size() const { return screen_size_; }
  void set_screen_size(glm::vec2 size) { screen_size_ = size; }

 private:
  // Phases not yet seen by a physics step, oldest first; consecutive moves are merged.
  struct Finger {
    int index;
    glm::vec2 position;
    bool down;
    std::deque<Touch> unseen;
  };
  Finger& finger(int index);
  void push(int index, TouchPhase phase, glm::vec2 position);

  std::vector<Finger> fingers_;
  std::vector<Touch> touches_;
  std::vector<Touch> injected_;
  std::vector<Touch> frame_events_;
  glm::vec2 screen_size_{540.0f, 960.0f};
};

}  // namespace engine
