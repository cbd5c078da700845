// Small components for the engine core tests: each writes what happens to it into a shared
// journal, so a test can compare the order things ran in with the order it expects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine_test {

inline std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

// Records its hooks as "<tag>.<hook>"; `tag` is a public field so creators can set it.
class Recorder : public engine::Component {
 public:
  std::string tag;
  int32_t number = 0;
  engine::ObjectRef target;
  std::vector<engine::ObjectRef> targets;
  bool record_frames = false;  // also journal every frame and physics-step hook

  void start() override { journal().push_back(tag + ".start"); }
  void update() override {
    if (record_frames) journal().push_back(tag + ".update");
  }
  void fixed_update() override {
    if (record_frames) journal().push_back(tag + ".fixed");
  }
  void on_destroy() override { journal().push_back(tag + ".destroy"); }
  void Ping() { journal().push_back(tag + ".Ping"); }
  void Pong() { journal().push_back(tag + ".Pong"); }

  void visit_fields(engine::FieldVisitor& v) override {
    v.field("tag", tag);
    v.field("number", number);
    v.field("target", target);
    v.field("targets", targets);
  }
};

// Schedules from its physics step, to check that schedules use the frame clock.
class FixedScheduler : public engine::Component {
 public:
  std::string tag;
  double delay = 0.0;
  double interval = 0.0;
  bool repeating = false;
  bool done = false;
  void fixed_update() override {
    if (done) return;
    done = true;
    journal().push_back(tag + ".schedule");
    if (repeating)
      scene().scheduler().schedule_repeating(*this, "Tick", delay, interval);
    else
      scene().scheduler().schedule_once(*this, "Tick", delay);
  }
  void update() override { journal().push_back(tag + ".update"); }
  void Tick() { journal().push_back(tag + ".Tick"); }
};

inline void register_test_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("test_recorder")) return;
  registry.add<Recorder>("test_recorder")
      .operation("Ping", &Recorder::Ping)
      .operation("Pong", &Recorder::Pong);
  registry.add<FixedScheduler>("test_fixed_scheduler").operation("Tick", &FixedScheduler::Tick);
}

inline Recorder& add_recorder(engine::Scene& scene, const std::string& tag, engine::ObjectRef parent = {}) {
  engine::ObjectRef object = scene.create_object(tag, parent);
  auto& recorder = object->add_component<Recorder>();
  recorder.tag = tag;
  return recorder;
}

// A scene with the test components registered, an empty journal and a quiet debug log.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_components();
    journal().clear();
    scene.log().set_echo_to_stderr(false);
  }
  engine::Scene scene;
};

}  // namespace engine_test
