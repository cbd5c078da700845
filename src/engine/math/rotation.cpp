// Euler conversions for R = Ry * Rx * Rz. With M = R as a matrix (row r, column c):
// M(1,2) = -sin x, M(1,0) / M(1,1) = tan z, M(0,2) / M(2,2) = tan y.
#include "engine/math/rotation.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

glm::quat quat_identity() { return {1.0f, 0.0f, 0.0f, 0.0f}; }

glm::quat quat_from_euler(glm::vec3 degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

float wrap_degrees(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped <= -180.0f) wrapped += 360.0f;
  if (wrapped > 180.0f) wrapped -= 360.0f;
  return wrapped;
}

glm::vec3 euler_from_quat(glm::quat rotation) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  auto at = [&](int row, int column) { return m[column][row]; };  // glm is column-major
  const float sin_x = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sin_x);
  float y, z;
  if (std::abs(sin_x) < 0.99999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {  // gimbal lock: fold z into y
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  }
  return {wrap_degrees(glm::degrees(x)), wrap_degrees(glm::degrees(y)), wrap_degrees(glm::degrees(z))};
}

glm::quat look_rotation(glm::vec3 direction, glm::vec3 up) {
  if (glm::dot(direction, direction) < 1e-12f) return quat_identity();
  direction = glm::normalize(direction);
  // Looking straight along `up` leaves the roll undefined: pick another up.
  if (std::abs(glm::dot(direction, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  return glm::quatLookAtLH(direction, up);
}

float heading_degrees(glm::quat rotation) {
  const glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
  return wrap_degrees(glm::degrees(std::atan2(forward.x, forward.z)));
}

}  // namespace engine
