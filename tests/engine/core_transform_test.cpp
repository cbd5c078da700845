// Transforms: world placement through parents, re-parenting with and without keeping the world
// placement, world-to-local conversion.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "vector_expect.h"

namespace {

using engine_test::expect_near;

TEST(Transform, ChildFollowsParentPlacement) {
  engine::Scene scene;
  auto parent = scene.create_object("parent");
  auto child = scene.create_object("child", parent);
  parent->transform().set_position({10, 0, 0});
  parent->transform().set_euler_angles({0, 90, 0});
  child->transform().set_local_position({0, 0, 1});
  // A yaw of 90 degrees turns the parent's +z to world +x, so the child's local (0, 0, 1) lands at
  // 10 + 1 = 11.
  expect_near(child->transform().position(), {11, 0, 0});
  expect_near(child->transform().forward(), {1, 0, 0});
  expect_near(child->transform().inverse_transform_point({11, 0, 0}), {0, 0, 0});
  // The point is 2 along world +z from the parent, whose own +x now faces world -z, hence -2 on
  // local x.
  expect_near(parent->transform().inverse_transform_point({10, 0, 2}), {-2, 0, 0});
}

TEST(Transform, SetParentKeepsWorldOrLocalPlacement) {
  engine::Scene scene;
  auto parent = scene.create_object("parent");
  parent->transform().set_position({5, 5, 5});
  parent->transform().set_local_scale({2, 2, 2});
  struct Case {
    bool keep_world;
    glm::vec3 expected_world;
  };
  // Keeping the world placement leaves (1, 2, 3) in place. Otherwise those numbers become the
  // local position, scaled by 2 and moved by 5: 5 + 2 * 1 = 7, then 9 and 11.
  for (const Case& c : {Case{true, {1, 2, 3}}, Case{false, {7, 9, 11}}}) {
    auto object = scene.create_object("object");
    object->transform().set_position({1, 2, 3});
    object->transform().set_parent(&parent->transform(), c.keep_world);
    expect_near(object->transform().position(), c.expected_world);
    // The object from the first round is still a child, so the newest one is looked for at the
    // last index.
    EXPECT_EQ(parent->transform().child(parent->transform().child_count() - 1).object().ref(), object);
  }
}

TEST(Transform, ParentCyclesAreRefused) {
  engine::Scene scene;
  auto a = scene.create_object("a");
  auto b = scene.create_object("b", a);
  // `b` is already under `a`, so this would close a loop; the call must leave both parent links as
  // they were.
  a->transform().set_parent(&b->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
  EXPECT_EQ(b->transform().parent(), &a->transform());
}

TEST(Transform, RotateSelfTurnsAboutOwnAxes) {
  engine::Scene scene;
  auto object = scene.create_object("spinner");
  object->transform().set_euler_angles({90, 0, 0});  // own +y now along world +z
  object->transform().rotate_self({0, 90, 0});       // about own +y, i.e. world +z
  // A turn about world +y instead would have sent right to (0, 0, -1), so this result tells own
  // axes from world axes.
  expect_near(object->transform().right(), {0, 1, 0});
}

TEST(Transform, LookAtKeepsUpAndFacesTarget) {
  engine::Scene scene;
  auto object = scene.create_object("duckling");
  object->transform().set_position({0, 0.5f, 10});
  // The target is at the same height, 10 units along -z, so facing it needs no tilt and up stays
  // +y.
  object->transform().look_at({0, 0.5f, 0});
  expect_near(object->transform().forward(), {0, 0, -1});
  expect_near(object->transform().up(), {0, 1, 0});
}

}  // namespace
