// The mother duck's start velocity and forward push (velocity change along her own +z).
#include "gameplay/player.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody.h"

namespace game {

void player::start() {
  // Given once in the component's life; restarts keep whatever velocity the body has.
  if (auto* body = object().get_component<engine::Rigidbody>()) body->set_velocity({0.0f, 0.0f, 1.5f});
}

void player::fixed_update() {
  auto* body = object().get_component<engine::Rigidbody>();
  if (!body) return;
  const float step = scene().clock().fixed_delta_time();
  body->add_relative_force({0.0f, 0.0f, speed * step}, engine::ForceMode::velocity_change);
}

void player::visit_fields(engine::FieldVisitor& v) {
  v.field("speed", speed);
  v.field("LittleDucks", LittleDucks);
}

}  // namespace game
