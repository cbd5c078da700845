// The trap slot's content. Both draws (kind in [0, 4), marker k in [0, 5)) happen first, in this
// order, then the template draw of the chosen kind. Content is placed as free world objects (not
// children of the slot) and every copy, the inactive gap of a trap row included, is recorded.
// On the street course (currentlevel 1, never chosen by a run) the street lists are used and the
// single trap and the lasting trap stand at marker k unturned; they are wired and recorded like
// the river's, so a restart removes them too.
#include "gameplay/trapattached.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/run_hub.h"
#include "gameplay/smalltrapattached.h"

namespace game {

namespace {

constexpr int32_t kMarkers = 5;

// A misconfigured slot template shows in every slot of every course: say so once.
void report_once(const std::string& text) {
  static bool reported = false;
  if (!std::exchange(reported, true)) spdlog::error("{}", text);
}

struct SlotContext {
  engine::Scene& scene;
  std::vector<engine::ObjectRef>* allprefabs;  // null when the slot has no spawner
  engine::ObjectRef mother_duck;
  engine::ObjectRef gamemanager;

  void record(engine::ObjectRef copy) const {
    if (allprefabs) allprefabs->push_back(copy);
  }
  void wire_small_trap(engine::GameObject& trap) const {
    if (auto* small = trap.get_component<smalltrapattached>()) small->player = mother_duck;
  }
};

}  // namespace

void trapattached::start() {
  engine::Scene& world = scene();
  game::spawner* course = spawner ? spawner->get_component<game::spawner>() : nullptr;
  if (course) gamemanager = course->gamemanager;
  const RunHub* hub = run_hub_of(gamemanager);

  content_kind_ = world.random().range(0, 4);
  position_index_ = world.random().range(0, 5);
  const int32_t k = position_index_;

  const bool markers_set =
      static_cast<int32_t>(positions.size()) >= kMarkers &&
      std::all_of(positions.begin(), positions.begin() + kMarkers,
                  [](const engine::ObjectRef& marker) { return static_cast<bool>(marker); });
  if (!markers_set || !hub) {
    report_once("trapattached '" + object().name() +
                "': needs 5 markers and a spawner that names the game manager");
    return;
  }
  const bool river = hub->currentlevel() == 0;
  const SlotContext context{world, course ? &course->allprefabs : nullptr, hub->mother_duck(), gamemanager};
  auto marker = [&](int32_t index) { return positions[index]->transform().position(); };
  auto pick = [&](const std::vector<engine::ObjectRef>& templates) -> engine::ObjectRef {
    if (templates.empty()) {
      report_once("trapattached '" + object().name() +
                  "': a trap template list of this course kind is empty");
      return {};
    }
    return templates[world.random().range(0, static_cast<int32_t>(templates.size()))];
  };

  switch (content_kind_) {
    case 0: {  // duckling, the same on every course kind
      engine::ObjectRef duckling = world.instantiate(littleduck, marker(k), engine::quat_identity());
      if (!duckling) return;
      if (auto* little = duckling->get_component<littleduckattached>()) little->player = context.mother_duck;
      context.record(duckling);
      break;
    }
    case 1: {  // a single small trap
      engine::ObjectRef prefab = pick(river ? smalltraps_river : smalltraps_street);
      engine::ObjectRef trap = world.instantiate(prefab, marker(k), engine::quat_identity());
      if (!trap) return;
      context.wire_small_trap(*trap);
      context.record(trap);
      break;
    }
    case 2: {  // a row of five copies of one small trap; the copy at k is the gap
      engine::ObjectRef prefab = pick(river ? smalltraps_river : smalltraps_street);
      if (!prefab) return;
      std::vector<engine::ObjectRef> row;
      for (int32_t i = 0; i < kMarkers; ++i)
        row.push_back(world.instantiate(prefab, marker(i), engine::quat_identity()));
      row[k]->set_active(false);
      for (engine::ObjectRef& trap : row) {
        context.wire_small_trap(*trap);
        context.record(trap);
      }
      break;
    }
    case 3: {  // a lasting trap from one bank or the other: k 0..2 at marker 0, k 3..4 at marker 2
      if (course && !course->take_lasting_trap(object().transform().position().z)) {
        // Too near the start, or too near the last one on the gentle course: a single small trap
        // stands here instead, drawn like one, so the rest of the course is drawn as before.
        content_kind_ = 1;
        engine::ObjectRef trap = world.instantiate(pick(river ? smalltraps_river : smalltraps_street),
                                                   marker(k), engine::quat_identity());
        if (!trap) return;
        context.wire_small_trap(*trap);
        context.record(trap);
        break;
      }
      engine::ObjectRef prefab = pick(river ? lastedtraps_river : lastedtraps_street);
      glm::vec3 where = marker(k);
      glm::quat turn = engine::quat_identity();
      if (river) {
        const bool first_side = k <= 2;
        where =
            first_side ? marker(0) + glm::vec3(1.0f, 0.0f, 0.0f) : marker(2) + glm::vec3(-1.0f, 0.0f, 0.0f);
        turn = engine::quat_from_euler({0.0f, first_side ? -90.0f : 90.0f, 0.0f});
      }
      engine::ObjectRef trap = world.instantiate(prefab, where, turn);
      if (!trap) return;
      if (auto* lasting = trap->get_component<lastedtrapsattached>()) {
        lasting->player = context.mother_duck;
        lasting->gamemanager = context.gamemanager;
      }
      context.record(trap);
      break;
    }
  }
}

void trapattached::visit_fields(engine::FieldVisitor& v) {
  v.field("positions", positions);
  v.field("littleduck", littleduck);
  v.field("smalltraps_river", smalltraps_river);
  v.field("smalltraps_street", smalltraps_street);
  v.field("lastedtraps_river", lastedtraps_river);
  v.field("lastedtraps_street", lastedtraps_street);
  v.field("gamemanager", gamemanager);
  v.field("spawner", spawner);
}

}  // namespace game
