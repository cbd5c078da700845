// Box and sphere shapes with the object's scale baked in, so a shape is never shared and a change
// of size or scale simply builds a new one.
#include "engine/physics/collider_shape.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "engine/physics/collider.h"

namespace engine {

namespace {
// Keeps degenerate sizes (zero or negative scale) from producing shapes Bullet cannot handle.
constexpr float kMinExtent = 1e-4f;
// Bullet's default collision margin; boxes keep their outer size and round their corners by it.
constexpr float kDefaultMargin = 0.04f;
}  // namespace

ShapeKey shape_key_of(const ColliderRecord& record, glm::vec3 scale) {
  ShapeKey key;
  key.kind = record.kind;
  key.is_trigger = record.collider->is_trigger;
  key.center = record.collider->center;
  key.scale = scale;
  if (record.kind == ShapeKind::box)
    key.dimensions = static_cast<const BoxCollider*>(record.collider)->size;
  else
    key.dimensions = {static_cast<const SphereCollider*>(record.collider)->radius, 0.0f, 0.0f};
  return key;
}

std::unique_ptr<btCollisionShape> make_shape(const ShapeKey& key) {
  const glm::vec3 scale = glm::abs(key.scale);
  if (key.kind == ShapeKind::sphere) {
    const float largest = std::max({scale.x, scale.y, scale.z});
    return std::make_unique<btSphereShape>(std::max(kMinExtent, std::abs(key.dimensions.x) * largest));
  }
  const glm::vec3 half = glm::max(glm::abs(key.dimensions) * scale * 0.5f, glm::vec3(kMinExtent));
  auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
  // A margin larger than the box would turn it inside out; small boxes get a smaller one.
  box->setMargin(std::min(kDefaultMargin, 0.25f * std::min({half.x, half.y, half.z})));
  return box;
}

btVector3 shape_offset(const ShapeKey& key) {
  const glm::vec3 offset = key.center * key.scale;
  return {offset.x, offset.y, offset.z};
}

}  // namespace engine
