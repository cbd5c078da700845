// A dynamic rigid body on Bullet. Drag is linear drag per second as game engines define it:
// each step the velocity is scaled by max(0, 1 - drag * dt). Gravity is off unless asked for.
// Forces of every mode are velocity changes applied at the start of the next step (force and
// acceleration over one fixed step), so velocity() reads the last step's value until then.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace engine {

enum class ForceMode { force, acceleration, impulse, velocity_change };

class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  float angular_drag = 0.05f;
  bool use_gravity = false;
  bool is_kinematic = false;
  bool freeze_position_x = false;
  bool freeze_position_y = false;
  bool freeze_position_z = false;
  bool freeze_rotation_x = false;
  bool freeze_rotation_y = false;
  bool freeze_rotation_z = false;

  glm::vec3 velocity() const;
  void set_velocity(glm::vec3 velocity);
  // A force in world space.
  void add_force(glm::vec3 force, ForceMode mode = ForceMode::force);
  // A force in the body's own coordinates (rotated by the body's rotation).
  void add_relative_force(glm::vec3 force, ForceMode mode = ForceMode::force);

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
  void on_destroy() override;
  void on_active_changed() override;

  // Physics-world bookkeeping.
  void* physics_handle = nullptr;
  glm::vec3 pending_velocity_change{0.0f};
};

void register_physics_components();

}  // namespace engine
