// Position, rotation and scale of a scene object, and its place in the hierarchy. World values
// are derived from the parent chain on demand. Rotations are quaternions; Euler angles are
// degrees about the fixed world axes, applied z, then x, then y (see engine/math/rotation.h).
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  glm::vec3 local_position() const { return local_position_; }
  glm::quat local_rotation() const { return local_rotation_; }
  glm::vec3 local_scale() const { return local_scale_; }
  void set_local_position(glm::vec3 position);
  void set_local_rotation(glm::quat rotation);
  void set_local_scale(glm::vec3 scale);

  glm::vec3 position() const;
  glm::quat rotation() const;
  void set_position(glm::vec3 position);
  void set_rotation(glm::quat rotation);
  // Euler angles in degrees of the world rotation, each in (-180, 180].
  glm::vec3 euler_angles() const;
  void set_euler_angles(glm::vec3 degrees);

  // World scale as the product of the chain's scales (exact without rotated, non-uniform parents).
  glm::vec3 lossy_scale() const;

  glm::vec3 forward() const;  // +z of the object in world space
  glm::vec3 right() const;    // +x
  glm::vec3 up() const;       // +y

  // Turns the object so that its +z points at the target, keeping +y up.
  void look_at(glm::vec3 target, glm::vec3 world_up = {0, 1, 0});
  // Rotates about the object's own axes by Euler angles in degrees.
  void rotate_self(glm::vec3 degrees);

  glm::mat4 local_matrix() const;
  glm::mat4 world_matrix() const;
  glm::vec3 transform_point(glm::vec3 local_point) const;          // local to world
  glm::vec3 inverse_transform_point(glm::vec3 world_point) const;  // world to local

  Transform* parent() const { return parent_; }
  // Re-parents the object (nullptr for the scene root). With keep_world, the world position,
  // rotation and scale stay as they are; otherwise the local values stay and now count
  // relative to the new parent.
  void set_parent(Transform* parent, bool keep_world = true);
  size_t child_count() const { return children_.size(); }
  Transform& child(size_t index) const { return *children_[index]; }
  const std::vector<Transform*>& children() const { return children_; }

  GameObject& object() const { return owner_; }

  // Incremented whenever this transform or one of its parents changes, so that systems that
  // mirror transforms (physics) can tell a write by code from their own.
  uint64_t version() const;

 private:
  friend class Scene;
  void touch();
  void detach_from_parent();

  GameObject& owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  uint64_t version_ = 0;
};

}  // namespace engine
