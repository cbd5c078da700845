// A scene the size of a 60-slot course for the engine benchmarks: 400 objects, 350 trigger
// colliders (60 of them turning every physics step to face the duck, as waiting ducklings do),
// one rigid body pushed forward through them as the mother duck is, and 5 frame hooks as the
// hub's labels. Header-only: each benchmark program includes it once.
#pragma once

#include <benchmark/benchmark.h>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace bench {

// Turns to face its target every physics step.
class Facer : public engine::Component {
 public:
  engine::ObjectRef target;
  void fixed_update() override {
    if (engine::GameObject* t = target.get()) transform().look_at(t->transform().position());
  }
};

// Pushes its body forward every physics step.
class Pusher : public engine::Component {
 public:
  void fixed_update() override {
    object().get_component<engine::Rigidbody>()->add_relative_force(
        {0, 0, 3.0f * scene().clock().fixed_delta_time()}, engine::ForceMode::velocity_change);
  }
};

// Counts the trigger entries it sees, as the course's contact handlers do.
class EntryCounter : public engine::Component {
 public:
  int32_t entries = 0;
  void on_trigger_enter(engine::Collider&) override { ++entries; }
};

// A frame hook that refreshes a number, as the hub does.
class FrameCounter : public engine::Component {
 public:
  int32_t frames = 0;
  void update() override { ++frames; }
};

inline void register_course_components() {
  engine::register_engine_components();
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("bench_facer")) return;
  registry.add<Facer>("bench_facer");
  registry.add<Pusher>("bench_pusher");
  registry.add<EntryCounter>("bench_entry_counter");
  registry.add<FrameCounter>("bench_frame_counter");
}

struct Course {
  engine::Scene scene;
  engine::ObjectRef duck;
  EntryCounter* duck_counter = nullptr;

  Course() {
    register_course_components();
    scene.log().set_echo_to_stderr(false);
    duck = scene.create_object("duck");
    duck->transform().set_position({0, 0.6f, -10});
    auto& body = duck->add_component<engine::Rigidbody>();
    body.drag = 1.0f;
    body.freeze_rotation_x = body.freeze_rotation_y = body.freeze_rotation_z = true;
    duck->add_component<engine::BoxCollider>().size = {0.6f, 0.6f, 0.9f};
    duck->add_component<Pusher>();
    duck_counter = &duck->add_component<EntryCounter>();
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
      trigger->add_component<EntryCounter>();
      if (i % 6 == 0 && i / 6 < 60) trigger->add_component<Facer>().target = duck;
    }
    for (int i = 0; i < 44; ++i) scene.create_object("scenery")->transform().set_position({4, 0, i * 1.5f});
    for (int i = 0; i < 5; ++i) scene.create_object("hud")->add_component<FrameCounter>();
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

}  // namespace bench
