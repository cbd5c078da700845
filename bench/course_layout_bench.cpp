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

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/scene_io/scene_loader.h"
#include "game/game_components.h"
#include "support/game/course_builder.h"

namespace {

using engine::ObjectRef;

// The in-code set: the course builder's templates shaped like the game's template files (mesh
// parts per template, marker spacing, 14 river and 14 bank segments), the street sharing the
// river's two small and two lasting traps, the mother duck at the origin.
game_test::CourseShape in_code_shape() {
  game_test::CourseShape shape;
  shape.slot_marker_spacing = 1.6f;
  shape.river_marker_spacing = 5.0f;
  shape.street_uses_river_traps = true;
  shape.bank_markers = 0;
  shape.follow_distance = 0;
  shape.objectgap = 0.0f;
  shape.river_segments = 14;
  shape.bank_segments = 14;
  shape.mother_start = glm::vec3(0.0f);
  shape.looks = {/*duckling=*/5, /*small_trap=*/3, /*lasting_trap=*/4,
                 /*river=*/1,    /*scenery=*/3,    /*bank=*/6};
  return shape;
}

struct CourseScene {
  engine::Scene scene{1};
  ObjectRef spawner_object;

  explicit CourseScene(bool from_files) {
    engine::register_engine_components();
    game::register_game_components();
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
    spawner_object = game_test::build_course_world(scene, in_code_shape()).spawner_object;
  }

  game::spawner& course() { return *spawner_object->get_component<game::spawner>(); }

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
