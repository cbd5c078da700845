// The window tests' scene, loaded from assets/scenes/render_test.json through the scene loader.
#include "render_test_scene.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/scene_io/scene_loader.h"

namespace render_test {

// Looks the objects up by name, so these strings must match the names in the JSON file. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
TestScene build_test_scene(engine::Scene& scene) {
  const auto loaded = engine::load_scene_file(
      scene, std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "assets/scenes/render_test.json");
  EXPECT_TRUE(loaded) << loaded.error().text();
  TestScene built;
  built.camera = scene.find("Main Camera");
  built.light = scene.find("Sun");
  built.ground = scene.find("Ground");
  built.red_box = scene.find("RedBox");
  built.blue_sphere = scene.find("BlueSphere");
  EXPECT_TRUE(built.camera && built.light && built.ground && built.red_box && built.blue_sphere);
  return built;
}

glm::vec2 project(const engine::Camera& camera, glm::vec2 screen, glm::vec3 world) {
  const glm::vec4 clip =
      camera.projection_matrix(screen.x / screen.y) * camera.view_matrix() * glm::vec4(world, 1.0f);
  // The perspective divide, which needs a nonzero w. It gives -1..1 across the screen, so on an
  // 800x600 screen (0, 0) becomes pixel (400, 300).
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return (ndc * 0.5f + 0.5f) * screen;
}

}  // namespace render_test
