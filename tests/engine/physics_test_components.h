// Helpers for the physics tests: a listener that journals trigger entries as
// "<own object><<other object>", and builders for bodies and trigger volumes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace physics_test {

inline std::vector<std::string>& entries() {
  static std::vector<std::string> list;
  return list;
}

class EntryListener : public engine::Component {
 public:
  void on_trigger_enter(engine::Collider& other) override {
    entries().push_back(object().name() + "<" + other.object().name());
  }
};

// Destroys the entering object (and with `destroy_self` its own) from the trigger hook.
class Destroyer : public engine::Component {
 public:
  bool destroy_self = false;
  void on_trigger_enter(engine::Collider& other) override {
    entries().push_back(object().name() + " destroys " + other.object().name());
    scene().destroy(other.object().ref());
    if (destroy_self) scene().destroy(object().ref());
  }
};

// Pushes its body forward along its own +z, `speed` per second, every physics step.
class Pusher : public engine::Component {
 public:
  float speed = 0.0f;
  void fixed_update() override {
    object().get_component<engine::Rigidbody>()->add_relative_force(
        {0, 0, speed * scene().clock().fixed_delta_time()}, engine::ForceMode::velocity_change);
  }
};

inline void register_components() {
  engine::register_physics_components();
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("test_entry_listener")) return;
  registry.add<EntryListener>("test_entry_listener");
  registry.add<Destroyer>("test_destroyer");
  registry.add<Pusher>("test_pusher");
}

// A body with a box collider (side 0.5) and a listener, moving at `velocity`.
inline engine::ObjectRef add_body(engine::Scene& scene, const std::string& name, glm::vec3 position,
                                  glm::vec3 velocity = glm::vec3(0.0f)) {
  engine::ObjectRef object = scene.create_object(name);
  object->transform().set_position(position);
  object->add_component<engine::Rigidbody>().set_velocity(velocity);
  object->add_component<engine::BoxCollider>().size = glm::vec3(0.5f);
  object->add_component<EntryListener>();
  return object;
}

// A sphere trigger (radius 0.5) with a listener.
inline engine::ObjectRef add_trigger(engine::Scene& scene, const std::string& name, glm::vec3 position,
                                     engine::ObjectRef parent = {}) {
  engine::ObjectRef object = scene.create_object(name, parent);
  object->transform().set_position(position);
  auto& sphere = object->add_component<engine::SphereCollider>();
  sphere.is_trigger = true;
  sphere.radius = 0.5f;
  object->add_component<EntryListener>();
  return object;
}

}  // namespace physics_test
