// Sine waves of game time about the rest pose: the bob in height, the rock in step with it and
// the slower turn, all relative to the parent.
#include "gameplay/idlebob.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"

namespace game {

void idlebob::start() {
  rest_position_ = transform().local_position();
  rest_rotation_ = transform().local_rotation();
}

void idlebob::update() {
  const float t = static_cast<float>(scene().clock().time());
  auto wave = [t](float period) {
    return period > 0.0f ? std::sin(glm::two_pi<float>() * t / period) : 0.0f;
  };
  const float bob = wave(bob_period);
  transform().set_local_position(rest_position_ + glm::vec3(0.0f, bob_height * bob, 0.0f));
  const glm::vec3 euler{0.0f, turn_degrees * wave(turn_period), rock_degrees * bob};
  transform().set_local_rotation(rest_rotation_ * engine::quat_from_euler(euler));
}

void idlebob::visit_fields(engine::FieldVisitor& v) {
  v.field("bob_height", bob_height);
  v.field("bob_period", bob_period);
  v.field("turn_degrees", turn_degrees);
  v.field("turn_period", turn_period);
  v.field("rock_degrees", rock_degrees);
}

}  // namespace game
