// Registers every built-in component type of the engine, once.
#include "engine/engine_components.h"

#include "engine/core/component_registry.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui_components.h"

namespace engine {

void register_engine_components() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  register_physics_components();
  register_render_components();
  register_ui_components();
}

}  // namespace engine
