// Engine costs at the size of a 60-slot course: 400 objects, 350 trigger colliders and one
// moving rigid body. Measures one fixed step (physics-step hooks, physics, trigger entry), one
// frame of hooks, and instantiating 300 template copies with their start hooks.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace {

// Turns to face a target every physics step, as waiting ducklings do.
class Watcher : public engine::Component {
 public:
  engine::ObjectRef target;
  void fixed_update() override {
    if (GameObject* t = target.get()) transform().look_at(t->transform().position());
  }
  void visit_fields(engine::FieldVisitor& v) override { v.field("target", target); }

 private:
  using GameObject = engine::GameObject;
};

// Pushes its body forward every physics step, as the mother duck does.
class Swimmer : public engine::Component {
 public:
  void fixed_update() override {
    if (auto* body = object().get_component<engine::Rigidbody>())
      body->add_relative_force({0, 0, 3.0f * scene().clock().fixed_delta_time()}, engine::ForceMode::velocity_change);
  }
};

// A frame hook that refreshes a couple of numbers, as the hub does.
class Counter : public engine::Component {
 public:
  int32_t frames = 0;
  void update() override { ++frames; }
};

class Starter : public engine::Component {
 public:
  int32_t started = 0;
  void start() override { ++started; }
};

void register_bench_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("bench_watcher")) return;
  registry.add<Watcher>("bench_watcher");
  registry.add<Swimmer>("bench_swimmer");
  registry.add<Counter>("bench_counter");
  registry.add<Starter>("bench_starter");
}

// 400 objects: the duck with a body, 350 trigger spheres/boxes along 60 units of z (60 of them
// watching the duck), and 49 plain scenery objects; 5 frame hooks.
struct Course {
  engine::Scene scene;
  engine::ObjectRef duck;

  Course() {
    register_bench_components();
    scene.log().set_echo_to_stderr(false);
    duck = scene.create_object("duck");
    duck->transform().set_position({0, 0.6f, -10});
    auto& body = duck->add_component<engine::Rigidbody>();
    body.drag = 1.0f;
    duck->add_component<engine::BoxCollider>().size = {0.6f, 0.6f, 0.9f};
    duck->add_component<Swimmer>();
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
      if (i % 6 == 0 && i / 6 < 60) trigger->add_component<Watcher>().target = duck;
    }
    for (int i = 0; i < 49; ++i) scene.create_object("scenery")->transform().set_position({4, 0, i * 1.5f});
    for (int i = 0; i < 5; ++i) scene.create_object("hud")->add_component<Counter>();
    scene.run_headless_frames(2);
  }
};

void BM_FixedStep(benchmark::State& state) {
  Course course;
  // Frames of exactly one 0.02 s step, so the frame's other work is what the next benchmark adds.
  for (auto _ : state) {
    course.scene.run_frame(0.02f);
    if (course.duck->transform().position().z > 60.0f) {
      state.PauseTiming();
      course.duck->transform().set_position({0, 0.6f, -10});
      state.ResumeTiming();
    }
  }
  state.counters["objects"] = static_cast<double>(course.scene.object_count());
}
BENCHMARK(BM_FixedStep)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameHooksOnly(benchmark::State& state) {
  Course course;
  // A frame with no fixed step: input, tasks, starts, frame hooks, schedules, destroys.
  for (auto _ : state) course.scene.run_frame(0.0f);
}
BENCHMARK(BM_FrameHooksOnly)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Instantiate300(benchmark::State& state) {
  register_bench_components();
  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  // A trap-slot-like template: a root with five child markers, a trigger and a start hook.
  auto slot = scene.create_template("slot");
  slot->add_component<Starter>();
  auto& trigger = slot->add_component<engine::BoxCollider>();
  trigger.is_trigger = true;
  for (int i = 0; i < 5; ++i) scene.create_template("marker", slot);
  for (auto _ : state) {
    std::vector<engine::ObjectRef> copies;
    copies.reserve(300);
    for (int i = 0; i < 300; ++i)
      copies.push_back(scene.instantiate(slot, {0, 0.5f, static_cast<float>(i)}, engine::quat_identity()));
    scene.run_frame(0.0f);  // runs the 300 start hooks
    state.PauseTiming();
    for (auto& copy : copies) scene.destroy(copy);
    scene.run_frame(0.0f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Instantiate300)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeakMemoryOfCourse(benchmark::State& state) {
  for (auto _ : state) {
    Course course;
    course.scene.run_headless_frames(45);
    benchmark::DoNotOptimize(course.scene.object_count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_PeakMemoryOfCourse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
