// A scene the size of a 60-slot course made of engine objects only, for the engine benchmarks:
// 400 objects, 350 trigger colliders (60 of them turning every physics step to face the duck, as
// waiting ducklings do), one rigid body pushed forward through them as the mother duck is, and
// 5 frame hooks as the hub's labels. No game component runs in it, so it measures the engine.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"   // the course's triggers, for benchmarks that add their own
#include "engine/physics/rigidbody.h"  // the duck's body, which benchmarks drive directly

namespace game_test {

// Turns to face its target every physics step.
class Facer : public engine::Component {
 public:
  engine::ObjectRef target;
  void fixed_update() override;
};

// Pushes its body forward every physics step.
class Pusher : public engine::Component {
 public:
  void fixed_update() override;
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

struct EngineCourse {
  // Builds the course and runs two frames, so every start hook has run.
  EngineCourse();

  engine::Scene scene;
  engine::ObjectRef duck;
  EntryCounter* duck_counter = nullptr;

  // Puts the duck back at the start once she has passed the whole course, outside the timing
  // (State: a benchmark's state, with PauseTiming and ResumeTiming).
  template <class State>
  void restart_if_done(State& state) {
    if (!passed_the_end()) return;
    state.PauseTiming();
    put_duck_back();
    state.ResumeTiming();
  }
  bool passed_the_end() const;
  void put_duck_back();
};

}  // namespace game_test
