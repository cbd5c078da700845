// The pointer and the inspector's key as the platform reports them, for the debug inspector
// (F1): the mouse position whether or not a button is held (touches follow only a pressed
// button), the left button, and presses of the key that shows and hides the inspector. The
// event source writes it; the UI renderer feeds ImGui from it while it draws. Reached by
// scene.extension<engine::DebugInput>(). Main thread only.
#pragma once

#include <glm/vec2.hpp>
#include <optional>

namespace engine {

class DebugInput {
 public:
  // Screen pixels (origin bottom left, y up); none while the pointer is outside the window or
  // has not moved over it yet.
  std::optional<glm::vec2> pointer() const { return pointer_; }
  void set_pointer(std::optional<glm::vec2> position) { pointer_ = position; }

  bool button_down() const { return button_down_; }
  void set_button_down(bool down) { button_down_ = down; }

  void press_inspector_key() { ++inspector_key_presses_; }
  // The presses since the last take.
  int take_inspector_key_presses() {
    const int presses = inspector_key_presses_;
    inspector_key_presses_ = 0;
    return presses;
  }

 private:
  std::optional<glm::vec2> pointer_;
  bool button_down_ = false;
  int inspector_key_presses_ = 0;
};

}  // namespace engine
