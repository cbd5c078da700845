// Mouse-wheel movement, queued for the UI's scroll views. The event source adds each wheel event with
// the pointer's screen position (pixels, origin bottom-left, y up); the UiSystem takes them in
// frame step 1. Reached by scene.extension<engine::WheelInput>(). Main thread only.
#pragma once

#include <glm/vec2.hpp>
#include <vector>

namespace engine {

struct WheelEvent {
  glm::vec2 position{0.0f};  // pointer, screen pixels
  glm::vec2 notches{0.0f};   // y > 0: wheel turned away from the user
};

class WheelInput {
 public:
  void scroll(glm::vec2 position, glm::vec2 notches) { pending_.push_back({position, notches}); }
  std::vector<WheelEvent> take() {
    std::vector<WheelEvent> taken;
    taken.swap(pending_);
    return taken;
  }

 private:
  std::vector<WheelEvent> pending_;
};

}  // namespace engine
