// Handle resolution goes through the scene's slot table.
#include "engine/core/object_ref.h"

#include "engine/core/scene.h"

namespace engine {

GameObject* ObjectRef::get() const { return scene_ ? scene_->resolve(*this) : nullptr; }

}  // namespace engine
