// Rotations in the engine's convention. World axes: +y up, +z forward, +x right; a positive
// angle about +y turns +z towards +x (glm's rotation about +y does exactly that). Euler angles
// are degrees about the fixed world axes, applied z first, then x, then y: q = qy * qx * qz.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine {

glm::quat quat_identity();
glm::quat quat_from_euler(glm::vec3 degrees);
// The Euler angles of a rotation, each in (-180, 180].
glm::vec3 euler_from_quat(glm::quat rotation);
// The rotation whose +z points along `direction` with +y as close to `up` as possible.
glm::quat look_rotation(glm::vec3 direction, glm::vec3 up = {0, 1, 0});
// Wraps an angle in degrees into (-180, 180].
float wrap_degrees(float degrees);
// The heading of a rotation: degrees about +y of its forward axis from +z, in (-180, 180].
float heading_degrees(glm::quat rotation);

}  // namespace engine
