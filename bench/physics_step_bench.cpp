// The physics step at the size of a 60-slot course: 400 objects, 350 trigger colliders (60 of
// them turning every step to face the duck) and one rigid body pushed forward through them.
// Measures a frame of exactly one fixed step (physics-step hooks, physics, trigger entries) and
// the physics world's part of it alone.
#include <benchmark/benchmark.h>

#include "engine/physics/physics_world.h"
#include "support/game/engine_course.h"

namespace {

using Course = game_test::EngineCourse;

void BM_FrameOfOneFixedStep(benchmark::State& state) {
  Course course;
  for (auto _ : state) {
    course.scene.run_frame(0.02f);
    course.restart_if_done(state);
  }
  state.counters["objects"] = static_cast<double>(course.scene.object_count());
  state.counters["entries"] = course.duck_counter->entries;
}
BENCHMARK(BM_FrameOfOneFixedStep)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PhysicsWorldStepOnly(benchmark::State& state) {
  Course course;
  auto& body = *course.duck->get_component<engine::Rigidbody>();
  body.drag = 0.0f;
  body.set_velocity({0, 0, 6});
  engine::PhysicsWorld& world = engine::PhysicsWorld::of(course.scene);
  for (auto _ : state) {
    world.step(0.02f);
    world.dispatch_trigger_entries();
    course.restart_if_done(state);
  }
  state.counters["entries"] = course.duck_counter->entries;
}
BENCHMARK(BM_PhysicsWorldStepOnly)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
