// The river segment's one random scenery piece. The piece is drawn over the number of markers and
// the marker over the fixed range 0..4, so only the first five markers are ever used. Both draws
// always happen (the random sequence does not depend on the scene); a draw that falls outside a
// list too short for it is a scene error, reported once on the engine log, and places nothing.
#include "course/environment_prefab_river.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"

namespace game {

void environment_prefab_river::start() {
  engine::Scene& world = scene();
  const int32_t a = world.random().range(0, static_cast<int32_t>(positions.size()));
  const int32_t b = world.random().range(0, 5);
  if (a >= static_cast<int32_t>(environmentcomponents_river.size()) ||
      b >= static_cast<int32_t>(positions.size()) || !positions[b]) {
    static bool reported = false;  // one line for a misconfigured template, not one per segment
    if (!std::exchange(reported, true))
      spdlog::error(
          "environment_prefab_river '{}': needs 5 markers and a scenery template per marker (has {} and {})",
          object().name(), positions.size(), environmentcomponents_river.size());
    return;
  }
  const glm::vec3 where = positions[b]->transform().position() + glm::vec3(0.0f, -2.3f, 0.0f);
  engine::ObjectRef piece = world.instantiate(environmentcomponents_river[a], where, engine::quat_identity());
  if (!piece) return;
  if (engine::GameObject* owner = spawner.get())
    if (auto* course = owner->get_component<game::spawner>()) course->allprefabs.push_back(piece);
}

void environment_prefab_river::visit_fields(engine::FieldVisitor& v) {
  v.field("spawner", spawner);
  v.field("positions", positions);
  v.field("environmentcomponents_river", environmentcomponents_river);
}

}  // namespace game
