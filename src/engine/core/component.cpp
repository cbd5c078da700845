// Component accessors and the enabled flag.
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is stored before the scene is told, so code that runs in response already reads the
  // new state.
  object_->scene().component_enabled_changed(*this);
}

// A component marked destroyed counts as inactive even while its own flag stays true.
bool Component::is_active_and_enabled() const {
  return enabled_ && !destroyed_ && object_->active_in_hierarchy() && !object_->is_template();
}

}  // namespace engine
