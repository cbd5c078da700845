// Course layout. The spacing of a row is the integer quotient 70 / count, so the row's length
// does not grow steadily with the count: 35 slots end at z = 69, 36 slots at z = 36.
// A template that lacks the component it must carry is a scene error: it is reported once per
// layout on the engine log and the copy is still recorded, so the restart removes it.
#include "course/spawner.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "course/environment_prefab_river.h"
#include "course/trap_slot.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"

namespace game {

float course_row_z(int32_t count, int32_t k) {
  const int32_t spacing = 70 / count;
  return static_cast<float>(spacing * k + 1);
}

namespace {

// Copies `prefab` for each k of the row, lets `wire` set the copy's fields, and records it.
template <class Wire>
void spawn_row(engine::Scene& scene, engine::ObjectRef prefab, int32_t count,
               std::vector<engine::ObjectRef>& out, Wire wire) {
  for (int32_t k = 0; k < count; ++k) {
    engine::ObjectRef copy =
        scene.instantiate(prefab, {0.0f, 0.5f, course_row_z(count, k)}, engine::quat_identity());
    if (!copy) {
      spdlog::error("spawner: course template is not set; row of {} skipped", count);
      return;
    }
    wire(*copy);
    out.push_back(copy);
  }
}

}  // namespace

void spawner::SpawnLevel(const std::string& /*level*/, int32_t trapnumber) {
  engine::Scene& world = scene();
  const engine::ObjectRef self = object().ref();
  bool reported = false;
  laid_out_count_ = trapnumber;
  last_lasting_z_ = -1e9f;

  spawn_row(world, trapposprefab, trapnumber, allprefabs, [&](engine::GameObject& slot) {
    if (auto* attached = slot.get_component<TrapSlot>())
      attached->set_spawner(self);
    else if (!std::exchange(reported, true))
      spdlog::error("spawner: trap-slot template '{}' has no trapattached component", slot.name());
  });
  reported = false;
  spawn_row(
      world, riverenvironmentprefab, environment_dense_river, allprefabs, [&](engine::GameObject& segment) {
        if (auto* river = segment.get_component<environment_prefab_river>())
          river->spawner = self;
        else if (!std::exchange(reported, true))
          spdlog::error("spawner: river-segment template '{}' has no environment_prefab_river component",
                        segment.name());
      });
  spawn_row(world, bankenvironmentprefab, environment_dense_banks, allprefabs, [](engine::GameObject&) {});
}

bool spawner::take_lasting_trap(float slot_z) {
  if (slot_z < kClearStartZ) return false;
  if (laid_out_count_ > kGentleSlotCount) return true;
  if (slot_z - last_lasting_z_ < kGentleLastingGap) return false;
  last_lasting_z_ = slot_z;
  return true;
}

void spawner::visit_fields(engine::FieldVisitor& v) {
  v.field("trapposprefab", trapposprefab);
  v.field("riverenvironmentprefab", riverenvironmentprefab);
  v.field("bankenvironmentprefab", bankenvironmentprefab);
  v.field("gamemanager", gamemanager);
  v.field("allprefabs", allprefabs);
  v.field("environment_dense_river", environment_dense_river);
  v.field("environment_dense_banks", environment_dense_banks);
  v.field("gap", gap);
}

}  // namespace game
