// The mother duck's start velocity and forward push along her own heading, and the follow
// camera's easing towards its target behind, right of and above her.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/rigidbody.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;

namespace {

// Dereferences the lookup unchecked, so the scene's mother duck must carry a Rigidbody.
engine::Rigidbody& body(const CourseScene& f) { return *f.mother->get_component<engine::Rigidbody>(); }

// Predicts the velocity from the number of physics steps rather than from frames, so the result
// does not depend on how steps fall into frames. The zero-speed case leaves only the start
// velocity.
TEST(MotherDuck, ForwardPushFollowsHerHeading) {
  struct Case {
    float heading;
    float speed;
  };
  for (const Case& c : {Case{0.0f, 5.0f}, Case{75.0f, 5.0f}, Case{-30.0f, 2.0f}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE("heading " + std::to_string(c.heading) + " speed " + std::to_string(c.speed));
    CourseScene f;
    auto& duck = *f.mother->get_component<player>();
    // Set before enabling, so that every step counted below pushes with this speed.
    duck.speed = c.speed;
    duck.set_enabled(true);
    f.mother->transform().set_euler_angles({0.0f, c.heading, 0.0f});
    f.scene.run_headless_frames(1);  // start: (0, 0, 1.5) in world space, then this frame's steps
    const uint64_t first_steps = f.scene.clock().fixed_step_count();
    f.scene.run_headless_frames(44);
    const double steps = static_cast<double>(f.scene.clock().fixed_step_count());
    // Without steps in the later frames, the check would cover only the start and the first
    // frame's pushes.
    ASSERT_GT(steps, static_cast<double>(first_steps));
    // Each 0.02 s step adds speed * 0.02: at speed 5 that is 0.1 per step, so 50 steps would gain
    // 5.
    const float gained = c.speed * 0.02f * static_cast<float>(steps);
    const float rad = glm::radians(c.heading);
    // Only the gain is turned by the heading. With a gain of 5 at 75 degrees, x is about 4.83 and
    // z about 1.5 + 1.29 = 2.79.
    const glm::vec3 expected =
        glm::vec3(0.0f, 0.0f, 1.5f) + gained * glm::vec3(std::sin(rad), 0.0f, std::cos(rad));
    EXPECT_NEAR(glm::distance(body(f).velocity(), expected), 0.0f, 1e-3f)
        << "velocity " << body(f).velocity().x << ", " << body(f).velocity().z;
  }
}

TEST(MotherDuck, StartVelocityIsGivenOnceAndDisabledDuckIsNotPushed) {
  CourseScene f;
  auto& duck = *f.mother->get_component<player>();
  duck.speed = 5.0f;
  f.scene.run_headless_frames(3);
  EXPECT_EQ(body(f).velocity(), glm::vec3(0.0f)) << "a disabled component has not started";
  duck.set_enabled(true);
  f.scene.run_headless_frames(1);
  duck.set_enabled(false);
  const glm::vec3 coasting = body(f).velocity();
  // Above 1.5 means the push already acted in the frame that gave the start velocity.
  EXPECT_GT(coasting.z, 1.5f);
  f.scene.run_headless_frames(10);
  EXPECT_NEAR(glm::distance(body(f).velocity(), coasting), 0.0f, 1e-5f) << "no push while disabled";
  // From rest, a repeated start velocity would bring z to at least 1.5, while one frame's push at
  // 0.1 per step stays well below 1.
  body(f).set_velocity(glm::vec3(0.0f));
  duck.set_enabled(true);
  f.scene.run_headless_frames(1);
  EXPECT_LT(body(f).velocity().z, 1.0f) << "re-enabling does not give the start velocity again";
}

class FollowCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    cam = f.scene.create_object("Camera");
    cam->transform().set_position({5.0f, 20.0f, -40.0f});
    auto& follow = cam->add_component<camera>();
    follow.player = f.mother;
    follow.y_offset = 1.5f;
  }
  // Her height is left out; the camera's y_offset of 1.5 takes its place. For a duck at (1, 7, 3)
  // the target is (3.42, 6.14997, 0.5).
  glm::vec3 target() const {
    const glm::vec3 d = f.mother->transform().position();
    return {d.x + 2.42f, 1.5f + 4.64997f, d.z - 2.5f};
  }
  camera& follow() const { return *cam->get_component<camera>(); }

  CourseScene f;
  engine::ObjectRef cam;
};

TEST_F(FollowCamera, EasesByItsFactorPerPhysicsStep) {
  struct Case {
    float smooth;
    const char* what;
  };
  for (const Case& c :
       {Case{1.0f, "sits on the target"}, Case{3.0f, "factor clamped to 1"}, Case{0.0f, "never moves"},
        Case{-1.0f, "factor clamped to 0"}, Case{0.001f, "closes a thousandth per step"}}) {
    SCOPED_TRACE(c.what);
    // The cases share one scene, so each must start again from the same distant point.
    cam->transform().set_position({5.0f, 20.0f, -40.0f});
    follow().smoothSpeed = c.smooth;
    f.mother->transform().set_position({1.0f, 7.0f, 3.0f});  // her height plays no part
    glm::vec3 expected = cam->transform().position();
    // The clock runs on from case to case, so only the difference counts this case's steps.
    const uint64_t before = f.scene.clock().fixed_step_count();
    f.scene.run_headless_frames(20);
    const uint64_t steps = f.scene.clock().fixed_step_count() - before;
    const float t = std::clamp(c.smooth, 0.0f, 1.0f);
    // Each step closes the fraction t of the gap still left, so n steps leave (1 - t)^n of it. Her
    // player component is not enabled here, so the target stays put meanwhile.
    for (uint64_t i = 0; i < steps; ++i) expected += (target() - expected) * t;
    EXPECT_NEAR(glm::distance(cam->transform().position(), expected), 0.0f, 1e-3f);
  }
}

TEST_F(FollowCamera, DisabledCameraStaysAndRotationIsLeftAlone) {
  follow().smoothSpeed = 1.0f;
  const glm::quat turned = engine::quat_from_euler({30.0f, -10.0f, 0.0f});
  cam->transform().set_rotation(turned);
  f.scene.run_headless_frames(2);
  EXPECT_NEAR(glm::distance(cam->transform().position(), target()), 0.0f, 1e-4f);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(std::abs(glm::dot(cam->transform().rotation(), turned)), 1.0f, 1e-6f);
  follow().set_enabled(false);
  const glm::vec3 parked = cam->transform().position();
  // Moves the target well away, so a camera still following would leave its parked position.
  f.mother->transform().set_position({10.0f, 0.5f, 30.0f});
  f.scene.run_headless_frames(5);
  EXPECT_EQ(cam->transform().position(), parked);
}

}  // namespace

}  // namespace game
