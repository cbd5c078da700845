// Environment fields and registration with the scene's render list.
#include "engine/render/environment.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_world.h"

namespace engine {

// Exposes the sky, fog and ambient values by name and enters the component in the scene's list of
// environments when it is created.
void Environment::visit_fields(FieldVisitor& visitor) {
  visitor.field("sky_top", sky_top);
  visitor.field("sky_horizon", sky_horizon);
  visitor.field("fog_color", fog_color);
  visitor.field("fog_start", fog_start);
  visitor.field("fog_end", fog_end);
  visitor.field("ambient", ambient);
}

void Environment::on_created() {
  // A template returns before registering, so its values never compete with those of a live
  // environment.
  if (object().is_template()) return;
  RenderWorld& world = scene().extension<RenderWorld>();
  world.add(world.environments, object().ref(), this);
}

}  // namespace engine
