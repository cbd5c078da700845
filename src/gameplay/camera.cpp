// Follow camera easing: new = current + (target - current) * clamp(smoothSpeed, 0, 1).
#include "gameplay/camera.h"

#include "engine/core/game_object.h"
#include "engine/math/vector_math.h"

namespace game {

void camera::fixed_update() {
  engine::GameObject* duck = player.get();
  if (!duck) return;
  const glm::vec3 d = duck->transform().position();
  // With y_offset 0, a duck at (1, 0.5, 10) gives the target (3.42, 4.64997, 7.5); her hops never
  // move the camera vertically.
  const glm::vec3 target{d.x + 2.42f, y_offset + 4.64997f, d.z - 2.5f};
  // At 0.001, a target 10 units away moves the camera 0.01 in this step.
  transform().set_position(engine::lerp_clamped(transform().position(), target, smoothSpeed));
}

void camera::visit_fields(engine::FieldVisitor& v) {
  v.field("y_offset", y_offset);
  v.field("player", player);
  v.field("smoothSpeed", smoothSpeed);
}

}  // namespace game
