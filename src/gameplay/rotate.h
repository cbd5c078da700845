// Decoration: spins its object about its own vertical axis at a steady 40 degrees per second,
// whatever the frame rate (coins, floating rings and the like).
#pragma once

#include "engine/core/component.h"

namespace game {

class rotate : public engine::Component {
 public:
  void update() override;
};

}  // namespace game
