// World placement from the parent chain, re-parenting and the change counter physics reads.
#include "engine/core/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"

namespace engine {

namespace {
// One counter serves every transform, so stamps taken from different transforms can be compared.
uint64_t g_transform_stamp = 0;
}

// Stamps start at 1, so version 0 means never touched.
void Transform::touch() { version_ = ++g_transform_stamp; }

// Takes the newest stamp on the parent chain, so moving a parent need not visit its children: if a
// child has 5 and its parent is touched next as 6, the child reports 6. With a counter per
// transform, the child's 5 could hide a parent going from 1 to 2.
uint64_t Transform::version() const {
  uint64_t newest = version_;
  for (Transform* p = parent_; p; p = p->parent_) newest = std::max(newest, p->version_);
  return newest;
}

void Transform::set_local_position(glm::vec3 position) {
  local_position_ = position;
  touch();
}
void Transform::set_local_rotation(glm::quat rotation) {
  local_rotation_ = rotation;
  touch();
}
void Transform::set_local_scale(glm::vec3 scale) {
  local_scale_ = scale;
  touch();
}

// Scale acts on a point first, then rotation, then translation: unrotated, with scale 2 and
// position (5, 0, 0), the point (1, 0, 0) lands at (7, 0, 0).
glm::mat4 Transform::local_matrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), local_position_);
  m *= glm::mat4_cast(local_rotation_);
  return glm::scale(m, local_scale_);
}

glm::mat4 Transform::world_matrix() const {
  return parent_ ? parent_->world_matrix() * local_matrix() : local_matrix();
}

// Only the parents' matrices matter here, as an object's own rotation and scale do not move its
// origin.
glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->world_matrix() * glm::vec4(local_position_, 1.0f)) : local_position_;
}

glm::quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void Transform::set_position(glm::vec3 position) {
  if (parent_)
    local_position_ = glm::vec3(glm::inverse(parent_->world_matrix()) * glm::vec4(position, 1.0f));
  else
    local_position_ = position;
  touch();
}

// Solves parent * local = world for local: under a parent turned 90 degrees about y, a world turn
// of 30 about y is stored as -60.
void Transform::set_rotation(glm::quat rotation) {
  local_rotation_ = parent_ ? glm::inverse(parent_->rotation()) * rotation : rotation;
  touch();
}

glm::vec3 Transform::euler_angles() const { return euler_from_quat(rotation()); }
void Transform::set_euler_angles(glm::vec3 degrees) { set_rotation(quat_from_euler(degrees)); }

glm::vec3 Transform::lossy_scale() const {
  return parent_ ? parent_->lossy_scale() * local_scale_ : local_scale_;
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

void Transform::look_at(glm::vec3 target, glm::vec3 world_up) {
  const glm::vec3 direction = target - position();
  // A target closer than about 1e-6 units gives no usable direction, so the rotation stays.
  if (glm::dot(direction, direction) < 1e-12f) return;
  set_rotation(look_rotation(direction, world_up));
}

// Multiplying on the right turns about the object's own axes; on the left it would turn about the
// parent's.
void Transform::rotate_self(glm::vec3 degrees) {
  local_rotation_ = local_rotation_ * quat_from_euler(degrees);
  touch();
}

glm::vec3 Transform::transform_point(glm::vec3 local_point) const {
  return glm::vec3(world_matrix() * glm::vec4(local_point, 1.0f));
}

glm::vec3 Transform::inverse_transform_point(glm::vec3 world_point) const {
  return glm::vec3(glm::inverse(world_matrix()) * glm::vec4(world_point, 1.0f));
}

// Unlinks both sides but leaves the local values and the version alone; set_parent() does the
// touch.
void Transform::detach_from_parent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::set_parent(Transform* parent, bool keep_world) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;  // a parent inside its own subtree would make a cycle
  // Read before the links change, because these values are derived from the old parent chain.
  const glm::vec3 world_position = position();
  const glm::quat world_rotation = rotation();
  const glm::vec3 world_scale = lossy_scale();
  detach_from_parent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keep_world) {
    set_position(world_position);
    set_rotation(world_rotation);
    const glm::vec3 parent_scale = parent_ ? parent_->lossy_scale() : glm::vec3(1.0f);
    // Divides per axis: a world scale of 6 under a parent scale of 2 is stored as 3.
    local_scale_ = world_scale / parent_scale;
  }
  // Needed without keep_world too: the local values stay, but the world placement changes with the
  // parent.
  touch();
  owner_.refresh_active_in_hierarchy();
}

}  // namespace engine
