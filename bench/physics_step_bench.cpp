// The physics step at the size of a 60-slot course: 400 objects, 350 trigger colliders (60 of
// them turning every step to face the duck) and one rigid body pushed forward through them.
// Measures a frame of exactly one fixed step (physics-step hooks, physics, trigger entries) and
// the physics world's part of it alone.
#include <benchmark/benchmark.h>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace {

// Turns to face its target every physics step, as waiting ducklings do.
class Facer : public engine::Component {
 public:
  engine::ObjectRef target;
  void fixed_update() override {
    if (engine::GameObject* t = target.get()) transform().look_at(t->transform().position());
  }
};

// Pushes its body forward every physics step, as the mother duck does.
class Pusher : public engine::Component {
 public:
  void fixed_update() override {
    object().get_component<engine::Rigidbody>()->add_relative_force(
        {0, 0, 3.0f * scene().clock().fixed_delta_time()}, engine::ForceMode::velocity_change);
  }
};

// Counts the entries it sees, as the course's contact handlers do.
class Counter : public engine::Component {
 public:
  int32_t entries = 0;
  void on_trigger_enter(engine::Collider&) override { ++entries; }
};

void register_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("physics_bench_facer")) return;
  registry.add<Facer>("physics_bench_facer");
  registry.add<Pusher>("physics_bench_pusher");
  registry.add<Counter>("physics_bench_counter");
}

struct Course {
  engine::Scene scene;
  engine::ObjectRef duck;
  Counter* duck_counter = nullptr;

  Course() {
    register_components();
    scene.log().set_echo_to_stderr(false);
    duck = scene.create_object("duck");
    duck->transform().set_position({0, 0.6f, -10});
    auto& body = duck->add_component<engine::Rigidbody>();
    body.drag = 1.0f;
    body.freeze_rotation_x = body.freeze_rotation_y = body.freeze_rotation_z = true;
    duck->add_component<engine::BoxCollider>().size = {0.6f, 0.6f, 0.9f};
    duck->add_component<Pusher>();
    duck_counter = &duck->add_component<Counter>();
    for (int i = 0; i < 350; ++i) {
      auto trigger = scene.create_object("trigger");
      trigger->transform().set_position({static_cast<float>(i % 5) - 2.0f, 0.5f, 1.0f + 60.0f * i / 350.0f});
      if (i % 2 == 0) {
        auto& sphere = trigger->add_component<engine::SphereCollider>();
        sphere.is_trigger = true;
        sphere.radius = 0.4f;
      } else {
        auto& box = trigger->add_component<engine::BoxCollider>();
        box.is_trigger = true;
        box.size = {0.8f, 0.8f, 0.8f};
      }
      trigger->add_component<Counter>();
      if (i % 6 == 0 && i / 6 < 60) trigger->add_component<Facer>().target = duck;
    }
    for (int i = 0; i < 49; ++i) scene.create_object("scenery")->transform().set_position({4, 0, i * 1.5f});
    scene.run_headless_frames(2);
  }

  // Puts the duck back at the start once she has passed the whole course (outside the timing).
  void restart_if_done(benchmark::State& state) {
    if (duck->transform().position().z <= 62.0f) return;
    state.PauseTiming();
    duck->transform().set_position({0, 0.6f, -10});
    state.ResumeTiming();
  }
};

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
  for (auto _ : state) {
    course.scene.physics().step(0.02f);
    course.scene.physics().dispatch_trigger_entries();
    course.restart_if_done(state);
  }
  state.counters["entries"] = course.duck_counter->entries;
}
BENCHMARK(BM_PhysicsWorldStepOnly)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
