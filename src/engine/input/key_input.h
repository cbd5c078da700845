// Presses of the key that acts on the app rather than on text: "back", which is the phone's back
// button (SDL's SDLK_AC_BACK) and Escape on a desktop. The event source counts each press (a held
// key's repeats are not presses); whatever answers "back" takes the presses once per frame, so
// each press is acted on once. Reached by scene.extension<engine::KeyInput>(). Main thread only.
#pragma once

#include <utility>

namespace engine {

class KeyInput {
 public:
  void press_back() { ++back_presses_; }
  // The presses since the last take.
  int take_back_presses() { return std::exchange(back_presses_, 0); }

 private:
  int back_presses_ = 0;
};

}  // namespace engine
