// Carried by the coin template of the finish burst: lets the coin remove itself once its pop
// animation is over (see coinpop), so coins never pile up under the placeholder.
#pragma once

#include "engine/core/component.h"

namespace game {

class popcoin_prefab : public engine::Component {
 public:
  // Destroys the coin's own object (at the end of the frame, as every destroy).
  void SelfDestroy();
};

}  // namespace game
