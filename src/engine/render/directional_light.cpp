// DirectionalLight fields and registration with the scene's render list.
#include "engine/render/directional_light.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_world.h"

namespace engine {

void DirectionalLight::visit_fields(FieldVisitor& visitor) {
  visitor.field("color", color);
  visitor.field("intensity", intensity);
}

void DirectionalLight::on_created() {
  if (object().is_template()) return;
  RenderWorld& world = scene().extension<RenderWorld>();
  world.add(world.lights, object().ref(), this);
}

}  // namespace engine
