// How often the app lost the player's attention (its window lost the input focus, was minimised
// or went to the background), as the window loop saw it. A scene extension, so game components
// can pause a run on it: scene.extension<AppInterruptions>(). Headless runs never count one.
#pragma once

#include <cstdint>

namespace engine {

class AppInterruptions {
 public:
  // The window loop: one more interruption, reported by the event source before this frame.
  void note() { ++count_; }
  // Interruptions so far; a reader keeps the count it last saw and compares.
  uint64_t count() const { return count_; }

 private:
  uint64_t count_ = 0;
};

}  // namespace engine
