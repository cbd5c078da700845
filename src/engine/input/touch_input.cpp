// Touch bookkeeping: per finger, a queue of phases that physics steps have not seen yet.
#include "engine/input/touch_input.h"

#include <algorithm>

namespace engine {

const char* touch_phase_name(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::began:
      return "Began";
    case TouchPhase::moved:
      return "Moved";
    case TouchPhase::stationary:
      return "Stationary";
    case TouchPhase::ended:
      return "Ended";
    case TouchPhase::canceled:
      return "Canceled";
  }
  // Reached only by a value outside the enumerators.
  return "Began";
}

// Finds the finger's entry or adds one that is up. The reference holds only until fingers_ next
// grows, is sorted or is erased from.
TouchInput::Finger& TouchInput::finger(int index) {
  for (auto& f : fingers_)
    if (f.index == index) return f;
  fingers_.push_back({index, {0, 0}, false, {}});
  std::sort(fingers_.begin(), fingers_.end(),
            [](const Finger& a, const Finger& b) { return a.index < b.index; });
  // Searches again because the sort may have moved the new entry.
  for (auto& f : fingers_)
    if (f.index == index) return f;
  return fingers_.back();
}

void TouchInput::push(int index, TouchPhase phase, glm::vec2 position) {
  injected_.push_back({index, phase, position});
  Finger& f = finger(index);
  f.position = position;
  // Merges only with a move at the back of the queue, so began, move to 10, move to 20 leaves
  // began and a move to 20. injected_ still keeps both moves for frame_events().
  if (phase == TouchPhase::moved && !f.unseen.empty() && f.unseen.back().phase == TouchPhase::moved) {
    f.unseen.back().position = position;
    return;
  }
  f.unseen.push_back({index, phase, position});
}

void TouchInput::press(int index, glm::vec2 position) {
  if (finger(index).down) return;  // a second press of a finger that is down is noise
  finger(index).down = true;
  push(index, TouchPhase::began, position);
}

void TouchInput::move(int index, glm::vec2 position) {
  Finger& f = finger(index);
  if (!f.down || f.position == position) return;
  push(index, TouchPhase::moved, position);
}

void TouchInput::release(int index, glm::vec2 position) {
  if (!finger(index).down) return;
  // The entry outlives the lift until its queued phases are consumed.
  finger(index).down = false;
  push(index, TouchPhase::ended, position);
}

void TouchInput::cancel(int index, glm::vec2 position) {
  if (!finger(index).down) return;
  finger(index).down = false;
  push(index, TouchPhase::canceled, position);
}

void TouchInput::begin_frame() {
  frame_events_.swap(injected_);
  // After the swap this holds the previous frame's events, which are dropped here.
  injected_.clear();
  touches_.clear();
  // Shows one phase per finger, the oldest, without consuming it. A tap pressed and released
  // between two frames reads as began now and as ended only after a frame that ran a step.
  for (auto& f : fingers_) {
    if (!f.unseen.empty())
      touches_.push_back(f.unseen.front());
    else if (f.down)
      touches_.push_back({f.index, TouchPhase::stationary, f.position});
  }
}

void TouchInput::end_fixed_steps(int steps) {
  if (steps <= 0) return;
  // Drops one phase per finger however many steps ran, since they all read the same touches_.
  for (auto& f : fingers_)
    if (!f.unseen.empty()) f.unseen.pop_front();
  std::erase_if(fingers_, [](const Finger& f) { return !f.down && f.unseen.empty(); });
}

void TouchInput::hold_through_pause() {
  // Lifted fingers go first, so that only those still down get a new began below.
  std::erase_if(fingers_, [](const Finger& f) { return !f.down; });
  for (auto& f : fingers_) {
    f.unseen.clear();
    f.unseen.push_back({f.index, TouchPhase::began, f.position});
  }
}

// Reads the current state rather than the frame's list, so a finger pressed after begin_frame() is
// included; the phase is stationary whatever is queued.
std::vector<Touch> TouchInput::fingers_down() const {
  std::vector<Touch> down;
  for (auto& f : fingers_)
    if (f.down) down.push_back({f.index, TouchPhase::stationary, f.position});
  return down;
}

}  // namespace engine
