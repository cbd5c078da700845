// Box and sphere colliders. A collider with is_trigger set is a trigger volume: it reports
// entries and never pushes anything. Enabling and disabling is the component's enabled flag.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace engine {

class Rigidbody;

class Collider : public Component {
 public:
  bool is_trigger = false;
  glm::vec3 center{0.0f};

  // The rigid body on the collider's object, or nullptr.
  Rigidbody* attached_rigidbody() const;

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
  void on_destroy() override;
  void on_active_changed() override;

  // Physics-world bookkeeping.
  void* physics_handle = nullptr;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  void visit_fields(FieldVisitor& visitor) override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  void visit_fields(FieldVisitor& visitor) override;
};

// The first collider component in the object's list, or nullptr.
Collider* first_collider(const GameObject& object);

}  // namespace engine
