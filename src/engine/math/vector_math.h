// Small vector helpers with the engine's semantics.
#pragma once

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace engine {

// Linear interpolation with the factor clamped to 0..1.
inline glm::vec3 lerp_clamped(glm::vec3 from, glm::vec3 to, float factor) {
  const float t = std::clamp(factor, 0.0f, 1.0f);
  return from + (to - from) * t;
}

// Equal within the engine's tolerance: squared distance below 1e-10.
inline bool nearly_equal(glm::vec3 a, glm::vec3 b) {
  const glm::vec3 d = a - b;
  return glm::dot(d, d) < 1e-10f;
}

}  // namespace engine
