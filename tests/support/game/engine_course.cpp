// The engine-only course (see engine_course.h). Its component types are registered once under
// "bench_" names, since only the benchmarks make them.
#include "support/game/engine_course.h"

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/engine_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace game_test {

namespace {

constexpr glm::vec3 kDuckStart{0.0f, 0.6f, -10.0f};

void register_engine_course_components() {
  engine::register_engine_components();
  auto& registry = engine::ComponentRegistry::instance();
  // The registry is shared by every EngineCourse in the process. The four types are added
  // together, so finding the first means all are there and a second course adds nothing.
  if (registry.find("bench_facer")) return;
  registry.add<Facer>("bench_facer");
  registry.add<Pusher>("bench_pusher");
  registry.add<EntryCounter>("bench_entry_counter");
  registry.add<FrameCounter>("bench_frame_counter");
}

}  // namespace

void Facer::fixed_update() {
  // With no live target the object keeps the rotation it has.
  if (engine::GameObject* t = target.get()) transform().look_at(t->transform().position());
}

void Pusher::fixed_update() {
  // Needs a Rigidbody on the same object, as the result is used unchecked. Scaling by the step
  // makes the push 3 units per second gained each second: a 0.02 s step adds 0.06.
  object().get_component<engine::Rigidbody>()->add_relative_force(
      {0, 0, 3.0f * scene().clock().fixed_delta_time()}, engine::ForceMode::velocity_change);
}

EngineCourse::EngineCourse() {
  register_engine_course_components();
  scene.log().set_echo_to_stderr(false);
  duck = scene.create_object("duck");
  duck->transform().set_position(kDuckStart);
  auto& body = duck->add_component<engine::Rigidbody>();
  body.drag = 1.0f;
  // The push is relative to the body, so freezing rotation keeps it pointing along the course
  // after contacts.
  body.freeze_rotation_x = body.freeze_rotation_y = body.freeze_rotation_z = true;
  duck->add_component<engine::BoxCollider>().size = {0.6f, 0.6f, 0.9f};
  duck->add_component<Pusher>();
  duck_counter = &duck->add_component<EntryCounter>();
  for (int i = 0; i < 350; ++i) {
    auto trigger = scene.create_object("trigger");
    // x cycles through -2 to 2 while z climbs evenly from 1 to about 60.8; i = 175 lands at x = 0,
    // z = 31. The float factor comes first, so the division is not an integer one.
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
    // Multiples of 6 are even, so the turning triggers are all spheres.
    if (i % 6 == 0 && i / 6 < 60) trigger->add_component<Facer>().target = duck;
  }
  for (int i = 0; i < 44; ++i) scene.create_object("scenery")->transform().set_position({4, 0, i * 1.5f});
  for (int i = 0; i < 5; ++i) scene.create_object("hud")->add_component<FrameCounter>();
  scene.run_headless_frames(2);
}

// The last trigger is a box ending near z = 61.2, and the duck reaches 0.45 behind her centre, so
// past 62 she has cleared it.
bool EngineCourse::passed_the_end() const { return duck->transform().position().z > 62.0f; }

// Moves her only: velocity and entry counts carry over into the next pass.
void EngineCourse::put_duck_back() { duck->transform().set_position(kDuckStart); }

}  // namespace game_test
