// Decoration: hides its object one second after the component first starts. It deactivates rather
// than destroys, and since a component starts once, an object shown again later stays visible.
#pragma once

#include "engine/core/component.h"

namespace game {

class selfdestroy : public engine::Component {
 public:
  void start() override;
  // Deactivates the object; run by the component's own schedule.
  void DestroySelf();
};

}  // namespace game
