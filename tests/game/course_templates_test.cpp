// The course's template files as the game loads them: they load, use only defined materials,
// carry the components and triggers the course relies on, and their shapes keep every course
// fair: a trap row's gap and the river beside a lasting trap are wide enough for the duck, and the
// lasting traps between them reach every lane, the middle included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "course/environment_prefab_river.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_data.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/ui_components.h"
#include "game/game_components.h"
#include "gameplay/coinpop.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/popcoin_prefab.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/trapattached.h"

namespace game {

namespace {

const std::filesystem::path kTemplates = std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "assets" / "templates";
constexpr float kDuckWidth = 0.7f;       // the mother duck's box collider, across
constexpr float kRiverHalfWidth = 4.5f;  // water between the banks

struct Span {
  float min_x, max_x;
};

// The x extent of an object's first collider once the object stands at `where`, turned by `turn`.
Span collider_span(const engine::GameObject& object, glm::vec3 where, glm::quat turn) {
  const engine::Collider* collider = engine::first_collider(object);
  glm::vec3 half{0.5f};
  if (auto* box = dynamic_cast<const engine::BoxCollider*>(collider)) half = box->size * 0.5f;
  if (auto* sphere = dynamic_cast<const engine::SphereCollider*>(collider)) half = glm::vec3(sphere->radius);
  half *= object.transform().local_scale();
  const glm::vec3 centre = collider->center * object.transform().local_scale();
  Span span{1e9f, -1e9f};
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
    const float x = (where + turn * (centre + sign * half)).x;
    span.min_x = std::min(span.min_x, x);
    span.max_x = std::max(span.max_x, x);
  }
  return span;
}

// The widest free stretch of the river between the spans (and the banks).
float widest_opening(std::vector<Span> blocked) {
  std::sort(blocked.begin(), blocked.end(), [](Span a, Span b) { return a.min_x < b.min_x; });
  float edge = -kRiverHalfWidth, widest = 0.0f;
  for (const Span& s : blocked) {
    widest = std::max(widest, s.min_x - edge);
    edge = std::max(edge, s.max_x);
  }
  return std::max(widest, kRiverHalfWidth - edge);
}

class CourseTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::register_engine_components();
    engine::register_ui_components();
    register_game_components();
    scene.log().set_echo_to_stderr(false);
    auto loaded = engine::load_scene_file(scene, kTemplates / "materials.json");
    ASSERT_TRUE(loaded) << loaded.error().text();
    // The finish line refers to the scene's mother duck, hub and coin placeholder by id.
    const nlohmann::json document = {{"templates", {{{"include", "course.json"}}}},
                                     {"objects",
                                      {{{"name", "MotherDuck"}, {"id", "player"}},
                                       {{"name", "GameManager"}, {"id", "gamemanager"}},
                                       {{"name", "Canvas"},
                                        {"components", {{{"type", "Canvas"}}}},
                                        {"children", {{{"include", "popcoin_placeholder.json"}}}}},
                                       {{"include", "finish_line.json"}}}}};
    loaded = engine::load_scene_json(scene, document, kTemplates);
    ASSERT_TRUE(loaded) << loaded.error().text();
    slot_template = find_template("TrapSlot");
    ASSERT_TRUE(slot_template);
  }

  engine::ObjectRef find_template(const std::string& name) const {
    for (const engine::ObjectRef& t : scene.root_templates())
      if (t->name() == name) return t;
    return {};
  }
  trapattached& slot() const { return *slot_template->get_component<trapattached>(); }
  glm::vec3 marker(int k) const {
    return slot().positions[k]->transform().local_position() + glm::vec3(0, 0.5f, 0);
  }

  engine::Scene scene;
  engine::ObjectRef slot_template;
};

TEST_F(CourseTemplates, EveryRendererUsesADefinedMaterial) {
  const auto& library = scene.extension<engine::MaterialLibrary>();
  std::vector<engine::ObjectRef> pending = scene.root_templates();
  for (const engine::ObjectRef& o : scene.root_objects()) pending.push_back(o);
  int renderers = 0;
  while (!pending.empty()) {
    engine::ObjectRef object = pending.back();
    pending.pop_back();
    for (engine::Transform* child : object->transform().children()) pending.push_back(child->object().ref());
    if (auto* renderer = object->get_component<engine::MeshRenderer>()) {
      ++renderers;
      EXPECT_TRUE(library.find(renderer->material_name)) << object->name() << ": " << renderer->material_name;
      EXPECT_TRUE(engine::is_known_mesh(renderer->mesh)) << object->name() << ": " << renderer->mesh;
    }
  }
  EXPECT_GT(renderers, 50);
}

TEST_F(CourseTemplates, SlotContentCarriesItsComponentsAndTriggers) {
  ASSERT_EQ(slot().positions.size(), 5u);
  ASSERT_FALSE(slot().smalltraps_river.empty());
  ASSERT_FALSE(slot().lastedtraps_river.empty());
  ASSERT_GE(slot().smalltraps_river.size(), 2u);
  ASSERT_GE(slot().lastedtraps_river.size(), 2u);
  auto trigger_of = [](const engine::ObjectRef& t) {
    const engine::Collider* first = engine::first_collider(*t);
    return first && first->is_trigger;
  };
  const auto& duckling = slot().littleduck;
  ASSERT_TRUE(duckling);
  EXPECT_TRUE(trigger_of(duckling));
  EXPECT_NE(duckling->get_component<engine::SphereCollider>(), nullptr);
  ASSERT_NE(duckling->get_component<littleduckattached>(), nullptr);
  EXPECT_FALSE(duckling->get_component<littleduckattached>()->follow);
  for (const auto& t : slot().smalltraps_river) {
    EXPECT_TRUE(trigger_of(t)) << t->name();
    EXPECT_NE(t->get_component<smalltrapattached>(), nullptr) << t->name();
  }
  for (const auto& t : slot().lastedtraps_river) {
    EXPECT_TRUE(trigger_of(t)) << t->name();
    EXPECT_NE(t->get_component<lastedtrapsattached>(), nullptr) << t->name();
  }
}

TEST_F(CourseTemplates, TrapRowGapLetsTheDuckThrough) {
  for (const engine::ObjectRef& trap : slot().smalltraps_river) {
    for (int gap = 0; gap < 5; ++gap) {
      std::vector<Span> row;
      for (int k = 0; k < 5; ++k)
        if (k != gap) row.push_back(collider_span(*trap, marker(k), engine::quat_identity()));
      EXPECT_GE(widest_opening(row), 2.0f * kDuckWidth) << trap->name() << " gap at marker " << gap;
    }
  }
}

// Where the slot puts a lasting trap: by marker 0, turned to one side, or by marker 2, turned to
// the other.
struct LastingPlacement {
  const char* name;
  int marker;
  glm::vec3 shift;
  float turn;
};
constexpr LastingPlacement kLastingPlacements[] = {{"by marker 0", 0, {1, 0, 0}, -90.0f},
                                                   {"by marker 2", 2, {-1, 0, 0}, 90.0f}};

TEST_F(CourseTemplates, LastingTrapsBlockEveryLaneTheMiddleIncludedButNeverTheWholeRiver) {
  // The x where the duck's centre touches a placed trap, for every template and placement.
  std::vector<Span> touching;
  for (const engine::ObjectRef& trap : slot().lastedtraps_river) {
    for (const LastingPlacement& place : kLastingPlacements) {
      SCOPED_TRACE(trap->name() + " " + place.name);
      const Span span = collider_span(*trap, marker(place.marker) + place.shift,
                                      engine::quat_from_euler({0.0f, place.turn, 0.0f}));
      // One lasting trap is one row: it always leaves the duck a way past it.
      EXPECT_GE(widest_opening({span}), 2.0f * kDuckWidth);
      touching.push_back({span.min_x - 0.5f * kDuckWidth, span.max_x + 0.5f * kDuckWidth});
    }
  }
  // Wherever across the river she swims, some lasting trap can stand in her way.
  const float edge = kRiverHalfWidth - 0.5f * kDuckWidth;
  for (float x = -edge; x <= edge + 1e-4f; x += 0.05f) {
    const bool blocked = std::any_of(touching.begin(), touching.end(),
                                     [x](const Span& s) { return x > s.min_x && x < s.max_x; });
    EXPECT_TRUE(blocked) << "no lasting trap ever stands where the duck swims at x = " << x;
  }
}

// The x extent of what a copy of `prefab` standing at `where`, turned by `turn`, shows: every mesh
// of it, each mesh taken as its unit box (the unit sphere, cylinder and cone fit in it across).
Span model_span(engine::Scene& scene, const engine::ObjectRef& prefab, glm::vec3 where, glm::quat turn) {
  Span span{1e9f, -1e9f};
  engine::ObjectRef copy = scene.instantiate(prefab, where, turn);
  if (!copy) return span;
  std::vector<const engine::Transform*> open{&copy->transform()};
  while (!open.empty()) {
    const engine::Transform* at = open.back();
    open.pop_back();
    for (const engine::Transform* child : at->children()) open.push_back(child);
    if (!at->object().get_component<engine::MeshRenderer>()) continue;
    const glm::mat4 world = at->world_matrix();
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 sign{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
      const float x = (world * glm::vec4(sign, 1.0f)).x;
      span.min_x = std::min(span.min_x, x);
      span.max_x = std::max(span.max_x, x);
    }
  }
  scene.destroy(copy);
  return span;
}

// A near miss that looks clear is clear: across the river, a lasting trap's trigger lies inside
// what the player sees of it, wherever the slot puts it.
TEST_F(CourseTemplates, LastingTrapTriggersLieInsideTheirModelsAcrossTheRiver) {
  for (const engine::ObjectRef& trap : slot().lastedtraps_river) {
    for (const LastingPlacement& place : kLastingPlacements) {
      SCOPED_TRACE(trap->name() + " " + place.name);
      const glm::vec3 where = marker(place.marker) + place.shift;
      const glm::quat turn = engine::quat_from_euler({0.0f, place.turn, 0.0f});
      const Span trigger = collider_span(*trap, where, turn);
      const Span seen = model_span(scene, trap, where, turn);
      EXPECT_GE(trigger.min_x, seen.min_x);
      EXPECT_LE(trigger.max_x, seen.max_x);
    }
  }
}

// Scenery never hides a hazard: whatever piece a river segment puts at whichever marker, nothing
// of it reaches over the bank's edge towards the water.
TEST_F(CourseTemplates, RiverSegmentSceneryStandsBackFromTheWater) {
  engine::ObjectRef river = find_template("RiverSegment");
  ASSERT_TRUE(river);
  auto& segment = *river->get_component<environment_prefab_river>();
  constexpr float kBankEdge = kRiverHalfWidth + 0.5f;  // the outer side of the bank's edge strip
  for (size_t k = 0; k < segment.positions.size(); ++k) {
    const glm::vec3 at = segment.positions[k]->transform().local_position() + glm::vec3(0.0f, -2.3f, 0.0f);
    for (const engine::ObjectRef& piece : segment.environmentcomponents_river) {
      const Span seen = model_span(scene, piece, at, engine::quat_identity());
      const float nearest = seen.min_x > 0.0f ? seen.min_x : -seen.max_x;
      EXPECT_GE(nearest, kBankEdge) << piece->name() << " at marker " << k;
    }
  }
}

TEST_F(CourseTemplates, RiverSegmentPlacesSceneryOnTheBanksOnly) {
  engine::ObjectRef river = find_template("RiverSegment");
  ASSERT_TRUE(river);
  auto& segment = *river->get_component<environment_prefab_river>();
  ASSERT_GE(segment.positions.size(), 5u);
  EXPECT_GE(segment.environmentcomponents_river.size(), segment.positions.size());
  for (size_t k = 0; k < 5; ++k) {
    const glm::vec3 at = segment.positions[k]->transform().local_position();
    EXPECT_GT(std::abs(at.x), kRiverHalfWidth + 0.5f) << "marker " << k << " is in the river";
  }
}

TEST_F(CourseTemplates, CoinRemovesItselfAfterItsPop) {
  engine::ObjectRef coin = find_template("PopCoin");
  ASSERT_TRUE(coin);
  ASSERT_NE(coin->get_component<popcoin_prefab>(), nullptr);
  ASSERT_NE(coin->get_component<coinpop>(), nullptr);
  engine::ObjectRef placeholder = scene.find("PopcoinPlaceholder");
  ASSERT_TRUE(placeholder);
  engine::ObjectRef copy =
      scene.instantiate(coin, placeholder->transform().position(), engine::quat_identity(), placeholder);
  scene.run_headless_frames(90);  // two seconds
  EXPECT_FALSE(copy);
  EXPECT_EQ(placeholder->transform().child_count(), 0u);
}

}  // namespace

}  // namespace game
