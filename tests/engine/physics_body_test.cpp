// Rigid-body motion: force modes, the relative push along the heading, drag, freezing, gravity,
// a switched-off collider, poses written by code reaching Bullet before the next step, and a
// solid collider that stops a body.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "physics_test_components.h"

using engine::ForceMode;
using engine::ObjectRef;
using engine::Rigidbody;
using engine::Scene;
using physics_test::add_body;
using physics_test::add_trigger;
using physics_test::entries;

namespace {

// One fixed step in seconds; 50 of them make one second, which the distances below rely on.
constexpr float kStep = 0.02f;

class PhysicsBody : public ::testing::Test {
 protected:
  // The journal is one static list shared by the whole test process, so it is cleared here;
  // otherwise entries of an earlier test would be compared too.
  void SetUp() override {
    physics_test::register_components();
    entries().clear();
    scene.log().set_echo_to_stderr(false);
  }
  // Runs exactly n fixed steps (one per frame).
  void steps(int n) {
    for (int i = 0; i < n; ++i) scene.run_frame(kStep);
  }
  Scene scene;
};

TEST_F(PhysicsBody, ForceModesChangeTheVelocityByTheirRule) {
  struct Case {
    ForceMode mode;
    float mass;
    float expected;  // velocity change from a push of 10 along +x in one step
  };
  // Worked through for a push of 10: force gives 10 * 0.02 / 2 = 0.1, acceleration ignores the
  // mass and gives 0.2, impulse ignores the step length and gives 10 / 4 = 2.5, and
  // velocity_change ignores both and gives 10.
  const Case cases[] = {
      {ForceMode::force, 2.0f, 10.0f * kStep / 2.0f},
      {ForceMode::acceleration, 2.0f, 10.0f * kStep},
      {ForceMode::impulse, 4.0f, 10.0f / 4.0f},
      {ForceMode::velocity_change, 4.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Scene local;
    ObjectRef duck = add_body(local, "duck", {0, 0, 0});
    Rigidbody& body = *duck->get_component<Rigidbody>();
    body.mass = c.mass;
    local.run_frame(kStep);
    body.add_force({10, 0, 0}, c.mode);
    EXPECT_FLOAT_EQ(body.velocity().x, 0.0f) << "forces apply at the next step";
    local.run_frame(kStep);
    EXPECT_NEAR(body.velocity().x, c.expected, 1e-5f);
    // The step moves the body with the velocity it has just gained, not the one before: for force
    // that is 0.1 * 0.02 = 0.002.
    EXPECT_NEAR(duck->transform().position().x, c.expected * kStep, 1e-6f);
  }
}

TEST_F(PhysicsBody, RelativeVelocityChangeFollowsTheHeadingWhateverTheMass) {
  struct Case {
    float heading;
    float mass;
  };
  // The two cases at 75 degrees differ in mass alone and expect the same velocity, about (4.83, 0,
  // 1.29).
  for (const Case& c : {Case{0.0f, 1.0f}, Case{75.0f, 1.0f}, Case{75.0f, 8.0f}, Case{-120.0f, 0.5f}}) {
    SCOPED_TRACE(c.heading);
    Scene local;
    ObjectRef duck = add_body(local, "duck", {0, 0, 0});
    duck->get_component<Rigidbody>()->mass = c.mass;
    duck->add_component<physics_test::Pusher>().speed = 5.0f;
    duck->transform().set_euler_angles({0, c.heading, 0});
    for (int i = 0; i < 50; ++i) local.run_frame(kStep);
    // 50 steps of 5 * 0.02 along the heading: a positive angle about +y turns +z towards +x.
    const float radians = glm::radians(c.heading);
    const glm::vec3 velocity = duck->get_component<Rigidbody>()->velocity();
    EXPECT_NEAR(velocity.x, 5.0f * std::sin(radians), 1e-4f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(velocity.z, 5.0f * std::cos(radians), 1e-4f);
    EXPECT_NEAR(engine::heading_degrees(duck->transform().rotation()), c.heading, 1e-3f)
        << "a pushed body keeps the heading it was given";
  }
}

// The first step leaves a velocity of (0, 0, 1). After the turn to 90 degrees the next push must
// add (1, 0, 0); had it used the old heading, the gain would be along z instead.
TEST_F(PhysicsBody, HeadingWrittenInAStepIsUsedByThatStepsPush) {
  ObjectRef duck = add_body(scene, "duck", {0, 0, 0});
  duck->add_component<physics_test::Pusher>().speed = 50.0f;  // one step gives 1 unit/s
  steps(1);
  duck->transform().set_euler_angles({0, 90, 0});
  const glm::vec3 before = duck->get_component<Rigidbody>()->velocity();
  steps(1);
  const glm::vec3 gained = duck->get_component<Rigidbody>()->velocity() - before;
  EXPECT_NEAR(gained.x, 1.0f, 1e-5f);
  EXPECT_NEAR(gained.z, 0.0f, 1e-5f);
}

TEST_F(PhysicsBody, DragScalesTheVelocityEveryStep) {
  struct Case {
    float drag;
    int steps;
  };
  for (const Case& c : {Case{0.0f, 10}, Case{2.0f, 1}, Case{2.0f, 25}, Case{80.0f, 1}}) {
    SCOPED_TRACE(c.drag);
    Scene local;
    ObjectRef duck = add_body(local, "duck", {0, 0, 0}, {0, 0, 10});
    duck->get_component<Rigidbody>()->drag = c.drag;
    float speed = 10.0f;
    float distance = 0.0f;
    for (int i = 0; i < c.steps; ++i) {
      // Drag takes effect before the move, so distance adds the reduced speed: with drag 2 the
      // first step gives 10 * 0.96 = 9.6 and 0.192 units. Without the clamp, drag 80 would give a
      // factor of 1 - 1.6 = -0.6 and turn the body around.
      speed *= std::max(0.0f, 1.0f - c.drag * kStep);  // drag 80 stops the body in one step
      distance += speed * kStep;
      local.run_frame(kStep);
    }
    EXPECT_NEAR(duck->get_component<Rigidbody>()->velocity().z, speed, 1e-4f);
    EXPECT_NEAR(duck->transform().position().z, distance, 1e-4f);
  }
}

TEST_F(PhysicsBody, FrozenAxesGravityAndRest) {
  // The bodies stand 10 apart along x so that their boxes cannot touch within the second
  // simulated.
  ObjectRef free_body = add_body(scene, "free", {0, 0, 0}, {1, 1, 1});
  ObjectRef frozen = add_body(scene, "frozen", {10, 0, 0}, {1, 1, 1});
  auto& frozen_body = *frozen->get_component<Rigidbody>();
  frozen_body.freeze_position_y = true;
  frozen_body.freeze_rotation_x = frozen_body.freeze_rotation_y = frozen_body.freeze_rotation_z = true;
  ObjectRef resting = add_body(scene, "resting", {20, 5, 0});
  ObjectRef falling = add_body(scene, "falling", {30, 5, 0});
  falling->get_component<Rigidbody>()->use_gravity = true;
  steps(50);
  EXPECT_NEAR(free_body->transform().position().y, 1.0f, 1e-4f);
  EXPECT_NEAR(frozen->transform().position().y, 0.0f, 1e-6f);
  EXPECT_NEAR(frozen->transform().position().x, 11.0f, 1e-4f);
  EXPECT_EQ(frozen_body.velocity().y, 0.0f);
  EXPECT_EQ(resting->transform().position(), glm::vec3(20, 5, 0)) << "gravity is off unless asked for";
  EXPECT_LT(falling->transform().position().y, 5.0f - 4.0f) << "one second of free fall is about 4.9";
  EXPECT_LT(falling->get_component<Rigidbody>()->velocity().y, -9.0f) << "bodies never fall asleep";
}

TEST_F(PhysicsBody, SwitchingOffTheCollidersKeepsTheBodyMoving) {
  ObjectRef duck = add_body(scene, "duck", {0, 0, 0}, {0, 0, 4});
  duck->add_component<physics_test::Pusher>().speed = 1.0f;
  steps(10);
  duck->get_component<engine::BoxCollider>()->set_enabled(false);
  const float z = duck->transform().position().z;
  // Ten pushes of 1 * 0.02 have raised the speed from 4 to 4.2; ten more must raise it by another
  // 0.2. The distance is checked as more than 0.2 * 4.2 = 0.84, because the speed grows on the
  // way.
  const float speed = duck->get_component<Rigidbody>()->velocity().z;
  steps(10);
  EXPECT_NEAR(duck->get_component<Rigidbody>()->velocity().z, speed + 10 * kStep, 1e-4f)
      << "the push still reaches the body";
  EXPECT_GT(duck->transform().position().z, z + 10 * kStep * speed);
}

TEST_F(PhysicsBody, PoseWrittenByCodeReachesBulletBeforeTheNextStep) {
  // A restart: the body is put back far from where Bullet had it; the very next step moves it
  // on from there and sees what overlaps it there.
  ObjectRef duck = add_body(scene, "duck", {0, 0, -50}, {0, 0, 1});
  add_trigger(scene, "gate", {0, 0, 0});
  steps(5);
  ASSERT_TRUE(entries().empty());
  // Five steps have moved the body just to z = -49.9. Setting the position keeps the velocity, so
  // one step later it stands at 0.02 and has already entered the gate.
  duck->transform().set_position({0, 0, 0});
  steps(1);
  EXPECT_NEAR(duck->transform().position().z, kStep * 1.0f, 1e-6f);
  EXPECT_EQ(entries(), (std::vector<std::string>{"gate<duck", "duck<gate"}));
}

TEST_F(PhysicsBody, TriggerMovedByCodeOntoARestingBodyEnters) {
  add_body(scene, "duck", {0, 0, 0});
  ObjectRef gate = add_trigger(scene, "gate", {5, 0, 0});
  steps(3);
  ASSERT_TRUE(entries().empty());
  // At 0.3 the sphere of radius 0.5 covers the body's centre. The body has no velocity and the
  // gate no rigid body, so the entry comes from the written pose alone.
  gate->transform().set_position({0.3f, 0, 0});
  steps(1);
  EXPECT_EQ(entries(), (std::vector<std::string>{"gate<duck", "duck<gate"}));
}

TEST_F(PhysicsBody, SolidColliderWithoutBodyStopsABody) {
  ObjectRef duck = add_body(scene, "duck", {0, 0, -3}, {0, 0, 5});
  ObjectRef wall = scene.create_object("wall");
  // The wall spans z from -0.25 to 0.25. Unhindered, 100 steps at 5 per second would carry the
  // body from -3 to 7; at 0.1 per step it cannot jump over the wall.
  wall->add_component<engine::BoxCollider>().size = {4, 4, 0.5f};
  steps(100);
  EXPECT_LT(duck->transform().position().z, 0.0f) << "the body must not pass through a solid box";
  EXPECT_TRUE(entries().empty()) << "solid contacts are no trigger entries";
}

}  // namespace
