// Physics-world bookkeeping behind the components' physics_handle (internal to src/engine/physics).
// Every world collider has a ColliderRecord with a serial number that names it in trigger pairs;
// a collider on an object without a rigid body owns a standalone Bullet collision object, one on
// a rigid body's object is a part of that body's shape. Every world Rigidbody has a BodyRecord.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class Transform;
struct BodyRecord;

enum class ShapeKind : uint8_t { box, sphere };

// A mass of zero or less would make Bullet treat the body as static; it counts as this instead.
constexpr float kMinimumMass = 1e-6f;

// What a collider's Bullet shape is built from; a change of any of it rebuilds the shape.
struct ShapeKey {
  ShapeKind kind = ShapeKind::box;
  bool is_trigger = false;
  glm::vec3 dimensions{0.0f};  // box size, or (radius, 0, 0)
  glm::vec3 center{0.0f};
  glm::vec3 scale{1.0f};
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// Tells the two kinds of records apart through btCollisionObject::getUserIndex().
enum RecordKind : int { kColliderRecord = 1, kBodyRecord = 2 };

struct ColliderRecord {
  Collider* collider = nullptr;
  Transform* transform = nullptr;  // the collider's object's, kept here to spare a pointer hop per step
  ShapeKind kind = ShapeKind::box;
  uint32_t serial = 0;
  BodyRecord* body = nullptr;  // set while the collider is part of a body's shape
  bool toggled = false;        // enabled or activity changed since the last step
  bool live = false;           // enabled and its object active, as of the last toggle
  bool live_known = false;

  // Standalone collision object (no rigid body on the object).
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btCollisionShape> shape;
  ShapeKey key;
  bool has_shape = false;
  bool in_world = false;
  uint64_t synced_version = ~uint64_t{0};
  glm::vec3 scale{1.0f};
  btVector3 aabb_min{0, 0, 0}, aabb_max{0, 0, 0};
};

struct BodyRecord {
  Rigidbody* rigidbody = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCollisionShape> shape;                      // the single shape, or the compound
  std::vector<std::unique_ptr<btCollisionShape>> child_shapes;  // a compound's children
  bool compound = false;
  std::vector<ColliderRecord*> parts;  // enabled colliders, in child-shape order
  std::vector<ShapeKey> part_keys;
  bool toggled = false;

  bool in_world = false;
  int group = 0;
  int mask = 0;
  uint64_t synced_version = ~uint64_t{0};
  // Applied settings, compared with the component's fields every step.
  float applied_mass = -1.0f;
  bool applied_kinematic = false;
  bool applied_gravity = false;
  glm::vec3 linear_factor{1.0f};
  glm::vec3 angular_factor{1.0f};
  btVector3 position_before_step{0, 0, 0};
};

ColliderRecord* record_of(const Collider& collider);
BodyRecord* record_of(const Rigidbody& body);

}  // namespace engine
