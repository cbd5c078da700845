// Decoration: spins its object about its own vertical axis at a steady 40 degrees per second,
// whatever the frame rate (coins, floating rings and the like).
#pragma once

#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace game {

class rotate : public engine::Component {
 public:
  void update() override;

 private:
  // The turn of one frame for the last frame time seen: frame times rarely change, and working
  // out the same turn again every frame for every coin adds up.
  float turn_delta_ = -1.0f;
  glm::quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game
