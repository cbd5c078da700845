// 40 degrees per second about the object's own +y, scaled by the frame's delta time.
#include "gameplay/rotate.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/math/rotation.h"

namespace game {

void rotate::update() {
  const float delta = scene().clock().delta_time();
  if (delta != turn_delta_) {
    turn_ = engine::quat_from_euler({0.0f, 40.0f * delta, 0.0f});
    turn_delta_ = delta;
  }
  // What rotate_self does, with the turn kept from the last frame of the same length.
  engine::Transform& placed = transform();
  placed.set_local_rotation(placed.local_rotation() * turn_);
}

}  // namespace game
