// A vector comparison for the engine tests: each component within `tolerance`, and a failure
// that names the component that is off.
#pragma once

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace engine_test {

inline void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace engine_test
