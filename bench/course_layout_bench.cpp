// Laying out one 60-slot course with all its start hooks: SpawnLevel, then the frames in which
// the trap slots and segments start and place their content (ducklings, traps, scenery), and the
// content's own starts. Two template sets: the game's own template files (assets/templates), and
// a set built in code with the same shape. The old course is removed outside the timed part, as
// the restart does before each layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "course/environment_bank_prefab.h"
#include "course/environment_prefab_river.h"
#include "course/spawner.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/ui_components.h"
#include "game/game_components.h"
#include "game/gamemanager.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/trapattached.h"

namespace {

using engine::ObjectRef;

// A template with `parts` mesh children under its root.
ObjectRef model(engine::Scene& scene, const std::string& name, int parts) {
  ObjectRef root = scene.create_template(name);
  for (int i = 0; i < parts; ++i) {
    ObjectRef part = scene.create_template(name + "_part" + std::to_string(i), root);
    part->transform().set_local_position({0.1f * i, 0.2f * i, 0.0f});
    part->add_component<engine::MeshRenderer>().mesh = i % 2 ? "sphere" : "box";
  }
  return root;
}

std::vector<ObjectRef> markers(engine::Scene& scene, ObjectRef parent, float spacing) {
  std::vector<ObjectRef> result;
  for (int k = 0; k < 5; ++k) {
    ObjectRef marker = scene.create_template("marker" + std::to_string(k), parent);
    marker->transform().set_local_position({spacing * (k - 2), 0.0f, 0.0f});
    result.push_back(marker);
  }
  return result;
}

struct CourseScene {
  engine::Scene scene{1};
  ObjectRef spawner_object;

  explicit CourseScene(bool from_files) {
    engine::register_engine_components();
    engine::register_ui_components();
    register_game_components();
    scene.log().set_echo_to_stderr(false);
    if (from_files) {
      load_template_files();
    } else {
      build_templates_in_code();
    }
    scene.run_headless_frames(1);
  }

  void load_template_files() {
    const std::filesystem::path templates =
        std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "assets" / "templates";
    using nlohmann::json;
    const json document = {
        {"templates", {{{"include", "course.json"}}}},
        {"objects",
         {{{"name", "MotherDuck"},
           {"id", "player"},
           {"components",
            {{{"type", "BoxCollider"}}, {{"type", "Rigidbody"}}, {{"type", "player"}, {"enabled", false}}}}},
          {{"name", "GameManager"},
           {"id", "gamemanager"},
           {"components",
            {{{"type", "gamemanager"},
              {"enabled", false},
              {"player", {{"ref", "player"}}},
              {"spawner", {{"ref", "spawner"}}}}}}},
          {{"name", "Spawner"},
           {"id", "spawner"},
           {"components",
            {{{"type", "spawner"},
              {"trapposprefab", {{"ref", "trap_slot"}}},
              {"riverenvironmentprefab", {{"ref", "river_segment"}}},
              {"bankenvironmentprefab", {{"ref", "bank_segment"}}},
              {"gamemanager", {{"ref", "gamemanager"}}},
              {"environment_dense_river", 14},
              {"environment_dense_banks", 14}}}}}}}};
    if (!engine::load_scene_file(scene, templates / "materials.json")) std::abort();
    if (auto loaded = engine::load_scene_json(scene, document, templates); !loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
      std::abort();
    }
    spawner_object = scene.find("Spawner");
  }

  void build_templates_in_code() {
    ObjectRef mother = scene.create_object("MotherDuck");
    mother->add_component<engine::BoxCollider>();
    mother->add_component<engine::Rigidbody>();
    mother->add_component<player>().set_enabled(false);
    ObjectRef hub = scene.create_object("GameManager");
    auto& manager = hub->add_component<gamemanager>();
    manager.set_enabled(false);
    manager.player = mother;

    ObjectRef duckling = model(scene, "duckling", 5);
    duckling->add_component<engine::SphereCollider>().is_trigger = true;
    duckling->add_component<littleduckattached>();
    std::vector<ObjectRef> small, lasting;
    for (int i = 0; i < 2; ++i) {
      ObjectRef s = model(scene, "small" + std::to_string(i), 3);
      s->add_component<engine::BoxCollider>().is_trigger = true;
      s->add_component<smalltrapattached>();
      small.push_back(s);
      ObjectRef l = model(scene, "lasting" + std::to_string(i), 4);
      l->add_component<engine::BoxCollider>().is_trigger = true;
      l->add_component<lastedtrapsattached>();
      lasting.push_back(l);
    }
    ObjectRef slot = scene.create_template("trapslot");
    auto& attached = slot->add_component<trapattached>();
    attached.positions = markers(scene, slot, 1.6f);
    attached.littleduck = duckling;
    attached.smalltraps_river = attached.smalltraps_street = small;
    attached.lastedtraps_river = attached.lastedtraps_street = lasting;

    ObjectRef river = model(scene, "river", 1);
    auto& segment = river->add_component<environment_prefab_river>();
    segment.positions = markers(scene, river, 5.0f);
    for (int i = 0; i < 5; ++i)
      segment.environmentcomponents_river.push_back(model(scene, "scenery" + std::to_string(i), 3));
    ObjectRef bank = model(scene, "bank", 6);
    bank->add_component<environment_bank_prefab>();

    spawner_object = scene.create_object("Spawner");
    auto& course = spawner_object->add_component<spawner>();
    course.trapposprefab = slot;
    course.riverenvironmentprefab = river;
    course.bankenvironmentprefab = bank;
    course.gamemanager = hub;
    course.environment_dense_river = 14;
    course.environment_dense_banks = 14;
    manager.spawner = spawner_object;
  }

  spawner& course() { return *spawner_object->get_component<spawner>(); }

  void clear() {
    for (ObjectRef& o : course().allprefabs)
      if (o) scene.destroy(o);
    course().allprefabs.clear();
    scene.run_headless_frames(1);
  }
};

void BM_LayOutSixtySlotCourse(benchmark::State& state) {
  CourseScene world(state.range(0) == 1);
  size_t objects = 0;
  for (auto _ : state) {
    world.course().SpawnLevel("river", 60);
    world.scene.run_headless_frames(2);  // slots and segments start, then what they placed
    objects = world.course().allprefabs.size();
    state.PauseTiming();
    world.clear();
    state.ResumeTiming();
  }
  state.counters["course_objects"] = static_cast<double>(objects);
  state.counters["scene_objects"] = static_cast<double>(world.scene.object_count());
  state.SetLabel(state.range(0) == 1 ? "template files" : "templates built in code");
}
BENCHMARK(BM_LayOutSixtySlotCourse)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
