// The physics components: fields, registration, and the calls that reach the physics world.
// Forces become velocity changes that the world applies at the start of the next step, so the
// velocity read in the same step is still the one the last step left.
#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_records.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

// The handle is set when the physics world adds the collider and cleared when it is removed.
// Colliders of template objects never get one, so callers must expect nullptr.
ColliderRecord* record_of(const Collider& collider) {
  return static_cast<ColliderRecord*>(collider.physics_handle);
}
BodyRecord* record_of(const Rigidbody& body) { return static_cast<BodyRecord*>(body.physics_handle); }

// ---- Rigidbody ---------------------------------------------------------------------------------

glm::vec3 Rigidbody::velocity() const {
  const BodyRecord* record = record_of(*this);
  if (!record) return glm::vec3(0.0f);
  const btVector3& v = record->body->getLinearVelocity();
  return {v.x(), v.y(), v.z()};
}

// Overwrites Bullet's velocity at once, so velocity() returns the new value straight away. Changes
// still pending from add_force are kept and added on top in the next step.
void Rigidbody::set_velocity(glm::vec3 velocity) {
  BodyRecord* record = record_of(*this);
  if (!record || is_kinematic) return;
  record->body->setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z));
}

void Rigidbody::add_force(glm::vec3 force, ForceMode mode) {
  if (is_kinematic) return;
  // The same floor as sync_body puts under the mass, so forces and Bullet agree on it, and a mass
  // of zero cannot divide by zero.
  const float inverse_mass = 1.0f / std::max(mass, kMinimumMass);
  const float dt = scene().clock().fixed_delta_time();
  switch (mode) {
    case ForceMode::force:
      // Calls add up until sync_body applies the sum and clears it. A force of 10 on mass 2 with a
      // step of 0.02 adds 10 * 0.02 / 2 = 0.1.
      pending_velocity_change += force * (dt * inverse_mass);
      break;
    case ForceMode::acceleration:
      pending_velocity_change += force * dt;
      break;
    case ForceMode::impulse:
      pending_velocity_change += force * inverse_mass;
      break;
    case ForceMode::velocity_change:
      pending_velocity_change += force;
      break;
  }
}

void Rigidbody::add_relative_force(glm::vec3 force, ForceMode mode) {
  // The transform's rotation, not Bullet's: a heading written by code this step already counts.
  add_force(transform().rotation() * force, mode);
}

void Rigidbody::visit_fields(FieldVisitor& v) {
  v.field("mass", mass);
  v.field("drag", drag);
  v.field("angular_drag", angular_drag);
  v.field("use_gravity", use_gravity);
  v.field("is_kinematic", is_kinematic);
  v.field("freeze_position_x", freeze_position_x);
  v.field("freeze_position_y", freeze_position_y);
  v.field("freeze_position_z", freeze_position_z);
  v.field("freeze_rotation_x", freeze_rotation_x);
  v.field("freeze_rotation_y", freeze_rotation_y);
  v.field("freeze_rotation_z", freeze_rotation_z);
}

// Body and colliders may be created in either order: adding one only requests a relink, and the
// next step pairs them.
void Rigidbody::on_created() { PhysicsWorld::of(scene()).add_body(*this); }
void Rigidbody::on_destroy() { PhysicsWorld::of(scene()).remove_body(*this); }
void Rigidbody::on_active_changed() {
  // Only a mark: sync_body then forgets the trigger pairs of the body's colliders, so overlaps
  // that persist count as new.
  if (BodyRecord* record = record_of(*this)) record->toggled = true;
}

// ---- Colliders ---------------------------------------------------------------------------------

Rigidbody* Collider::attached_rigidbody() const { return object().get_component<Rigidbody>(); }

void Collider::visit_fields(FieldVisitor& v) {
  v.field("is_trigger", is_trigger);
  v.field("center", center);
}

void Collider::on_created() { PhysicsWorld::of(scene()).add_collider(*this); }
void Collider::on_destroy() { PhysicsWorld::of(scene()).remove_collider(*this); }
void Collider::on_active_changed() {
  // A standalone collider's live state is cached, and sync_collider works it out again only after
  // this mark.
  if (ColliderRecord* record = record_of(*this)) record->toggled = true;
}

void BoxCollider::visit_fields(FieldVisitor& v) {
  Collider::visit_fields(v);
  // Full edge lengths; make_shape halves them after scaling, so size 1 at scale 3 reaches 1.5 from
  // the centre.
  v.field("size", size);
}

void SphereCollider::visit_fields(FieldVisitor& v) {
  Collider::visit_fields(v);
  // Scaled by the largest axis, as the shape stays a sphere: 0.5 at scale (1, 3, 2) gives 1.5.
  v.field("radius", radius);
}

Collider* first_collider(const GameObject& object) { return object.get_component<Collider>(); }

// A further collider type needs more than a line here: add_collider takes anything but a
// SphereCollider for a box, and shape_key_of casts it accordingly.
void register_physics_components() {
  auto& registry = ComponentRegistry::instance();
  registry.add<Rigidbody>("Rigidbody");
  registry.add<BoxCollider>("BoxCollider");
  registry.add<SphereCollider>("SphereCollider");
}

}  // namespace engine
