// Building Bullet shapes for box and sphere colliders: the collider's fields and the object's
// world scale give a ShapeKey, and a key gives the shape (centred on the collider's own centre).
#pragma once

#include <btBulletCollisionCommon.h>

#include <glm/vec3.hpp>
#include <memory>

#include "engine/physics/physics_records.h"

namespace engine {

// The key of the collider's current fields at the given world scale.
ShapeKey shape_key_of(const ColliderRecord& record, glm::vec3 scale);
// A shape centred on the origin; the caller places it at key.center * key.scale.
std::unique_ptr<btCollisionShape> make_shape(const ShapeKey& key);
// Where the shape's centre sits in the object's own (unscaled, unrotated) frame.
btVector3 shape_offset(const ShapeKey& key);

}  // namespace engine
