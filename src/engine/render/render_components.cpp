// Registers the render components by the names scene files use.
#include "engine/render/render_components.h"

#include "engine/core/component_registry.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

void register_render_components() {
  auto& registry = ComponentRegistry::instance();
  registry.add<MeshRenderer>("MeshRenderer");
  registry.add<Camera>("Camera");
  registry.add<DirectionalLight>("DirectionalLight");
  registry.add<Environment>("Environment");
}

}  // namespace engine
