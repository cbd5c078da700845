// What the follow camera shows, on the game's own scene: for a table of places across the river
// and headings, the mother duck swims on at her cruising speed (the real push, drag and banks)
// with the camera easing after her by its real follow rule; from the moment she is measured,
// everything she will reach in the next 2.5 s, and whatever stands that far ahead of her in her
// lane, projects through the camera's own view and projection inside the middle 80 % of the
// portrait screen and below the HUD's pills at the top, while she herself is in the lower third.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/mat4x4.hpp>
#include <string>
#include <vector>

#include "engine/math/rotation.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "gameplay/player.h"
#include "real_scene_run.h"

namespace game {

namespace {

using game_test::RealSceneRun;

constexpr float kAspect = 1080.0f / 1920.0f;  // the portrait phone the scene's canvas is made for
constexpr float kHudBand = 200.0f / 1920.0f;  // the top of the screen, where the pills sit
constexpr float kAhead = 2.5f;                // seconds
constexpr float kWater = 0.25f;               // the river's surface
constexpr float kTrapTop = 1.3f;              // the top of the tallest trap

struct Projected {
  float x, y;  // normalised device coordinates, -1 to 1, +y up
  bool in_front;
};

Projected project(const glm::mat4& view_projection, glm::vec3 point) {
  const glm::vec4 clip = view_projection * glm::vec4(point, 1.0f);
  return {clip.x / clip.w, clip.y / clip.w, clip.w > 0.0f};
}

class CameraView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(run.hub(), nullptr);
    // An empty river: nothing on the course may end the swim.
    auto& course = run.hub()->spawner->get_component<spawner>()->allprefabs;
    for (const engine::ObjectRef& piece : course)
      if (piece) run.scene.destroy(piece);
    course.clear();
    duck = run.mother_duck();
    duck->get_component<player>()->set_enabled(true);
    body = duck->get_component<engine::Rigidbody>();
    camera_object = run.hub()->Camera;
    view = camera_object->get_component<engine::Camera>();
    ASSERT_NE(view, nullptr);
    // Her cruising speed: what the push and the drag settle at.
    duck->transform().set_position({0.0f, duck->transform().position().y, -10.0f});
    run.scene.run_headless_frames(45 * 6);
    cruise = glm::length(body->velocity());
  }

  // Puts her where a swim along `heading` reaches (x, z) after `lead` seconds at her cruising
  // speed, with the camera at its follow point there, and swims that long.
  void swim_to(float x, float z, float heading, float lead) {
    const float angle = glm::radians(heading);
    const glm::vec3 direction{std::sin(angle), 0.0f, std::cos(angle)};
    const glm::vec3 now = duck->transform().position();
    const glm::vec3 from = glm::vec3(x, now.y, z) - direction * (cruise * lead);
    // The camera keeps its place behind her: only she is moved, and it comes along.
    camera_object->transform().set_position(camera_object->transform().position() + (from - now));
    duck->transform().set_position(from);
    duck->transform().set_rotation(engine::quat_from_euler({0.0f, heading, 0.0f}));
    body->set_velocity(direction * cruise);
    run.scene.run_headless_frames(static_cast<int>(lead * 45.0f));
  }

  RealSceneRun run{1, 0};
  engine::ObjectRef duck, camera_object;
  engine::Rigidbody* body = nullptr;
  engine::Camera* view = nullptr;
  float cruise = 0.0f;
};

TEST_F(CameraView, WhatLiesAheadIsOnScreenAndTheDuckInTheLowerThird) {
  ASSERT_GT(cruise, 1.0f);
  int cases = 0;
  for (float x : {-3.5f, -1.5f, 0.0f, 1.5f, 3.5f}) {
    for (float heading : {-30.0f, -15.0f, 0.0f, 15.0f, 30.0f}) {
      swim_to(x, 0.0f, heading, 1.5f);
      const glm::vec3 at = duck->transform().position();
      const glm::mat4 view_projection = view->projection_matrix(kAspect) * view->view_matrix();
      std::vector<std::pair<std::string, glm::vec3>> points;
      // Where she is over the next 2.5 s, her own motion stepped by the engine.
      for (int half_second = 1; half_second <= 5; ++half_second) {
        run.scene.run_headless_frames(45 / 2);
        const glm::vec3 p = duck->transform().position();
        const std::string when = std::to_string(half_second * 0.5f).substr(0, 3) + " s";
        points.push_back({"her course after " + when, {p.x, kWater, p.z}});
        points.push_back({"the top of a trap on her course after " + when, {p.x, kTrapTop, p.z}});
      }
      // What stands straight down the river in her lane.
      points.push_back({"her lane 2.5 s ahead", {at.x, kWater, at.z + cruise * kAhead}});
      points.push_back({"a trap top in her lane 2.5 s ahead", {at.x, kTrapTop, at.z + cruise * kAhead}});

      SCOPED_TRACE("duck at x " + std::to_string(at.x) + ", heading " + std::to_string(heading));
      for (const auto& [what, point] : points) {
        const Projected p = project(view_projection, point);
        EXPECT_TRUE(p.in_front) << what;
        EXPECT_LE(std::abs(p.x), 0.8f) << what << ": outside the middle 80 % (x " << p.x << ")";
        EXPECT_LE(p.y, 1.0f - 2.0f * kHudBand) << what << ": under the HUD (y " << p.y << ")";
        EXPECT_GE(p.y, -1.0f) << what << ": below the screen";
      }
      const Projected herself = project(view_projection, at);
      EXPECT_TRUE(herself.in_front);
      EXPECT_LE(herself.y, -1.0f / 3.0f) << "the duck is above the lower third (y " << herself.y << ")";
      EXPECT_GE(herself.y, -0.95f) << "the duck is cut off at the bottom";
      EXPECT_LE(std::abs(herself.x), 0.9f) << "the duck is at the side (x " << herself.x << ")";
      ++cases;
    }
  }
  EXPECT_EQ(cases, 25);
}

}  // namespace

}  // namespace game
