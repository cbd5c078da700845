// The engine's angle conventions: +y turns +z towards +x; Euler order z, x, y; look-at.
#include <gtest/gtest.h>

#include "engine/math/rotation.h"
#include "engine/math/vector_math.h"
#include "vector_expect.h"

using engine::euler_from_quat;
using engine::quat_from_euler;

namespace {

using engine_test::expect_near;

TEST(Rotation, PositiveYawTurnsForwardTowardsRight) {
  struct Case {
    float yaw;
    glm::vec3 forward;
  };
  const Case cases[] = {{0, {0, 0, 1}},
                        {90, {1, 0, 0}},
                        {-90, {-1, 0, 0}},
                        {180, {0, 0, -1}},
                        {37.5f, {0.6087614f, 0, 0.7933533f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    expect_near(quat_from_euler({0, c.yaw, 0}) * glm::vec3(0, 0, 1), c.forward);
    EXPECT_NEAR(engine::heading_degrees(quat_from_euler({0, c.yaw, 0})), c.yaw == 180 ? 180 : c.yaw, 1e-3);
  }
}

TEST(Rotation, EulerAnglesRoundTripInRange) {
  const glm::vec3 cases[] = {{0, 0, 0},      {10, 20, 30}, {-45, 170, -5},
                             {80, -120, 60}, {0, 180, 0},  {0, -75, 0}};
  for (glm::vec3 angles : cases) {
    SCOPED_TRACE(angles.y);
    glm::vec3 back = euler_from_quat(quat_from_euler(angles));
    // Compare rotations, not numbers: (0, 180, 0) and (0, -180, 0) are the same turn.
    const glm::quat a = quat_from_euler(angles), b = quat_from_euler(back);
    EXPECT_GT(std::abs(glm::dot(a, b)), 0.99999f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GT(back[i], -180.0f);
      EXPECT_LE(back[i], 180.0f);
    }
  }
}

TEST(Rotation, EulerOrderIsZThenXThenY) {
  // Pitch 90 about x then yaw 90 about y: +z first goes to -y (pitch down), yaw leaves it there;
  // +y goes to +z under pitch, then to +x under yaw.
  const glm::quat q = quat_from_euler({90, 90, 0});
  expect_near(q * glm::vec3(0, 0, 1), {0, -1, 0});
  expect_near(q * glm::vec3(0, 1, 0), {1, 0, 0});
}

TEST(Rotation, LookRotationPointsForwardAtTargetWithUpKept) {
  const glm::quat q = engine::look_rotation({1, 0, 1});
  expect_near(q * glm::vec3(0, 0, 1), glm::normalize(glm::vec3(1, 0, 1)));
  expect_near(q * glm::vec3(0, 1, 0), {0, 1, 0});
}

TEST(VectorMath, LerpClampsItsFactor) {
  const glm::vec3 a{0, 0, 0}, b{10, 0, -10};
  expect_near(engine::lerp_clamped(a, b, -1), a);
  expect_near(engine::lerp_clamped(a, b, 0.001f), {0.01f, 0, -0.01f});
  expect_near(engine::lerp_clamped(a, b, 1), b);
  expect_near(engine::lerp_clamped(a, b, 5), b);
}

TEST(VectorMath, NearlyEqualUsesSquaredDistanceTolerance) {
  EXPECT_TRUE(engine::nearly_equal({1, 2, 3}, {1, 2, 3}));
  EXPECT_TRUE(engine::nearly_equal({1, 2, 3}, {1, 2, 3.000005f}));  // 2.5e-11
  EXPECT_FALSE(engine::nearly_equal({1, 2, 3}, {1, 2, 3.0001f}));   // 1e-8
}

}  // namespace
