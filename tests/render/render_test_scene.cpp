// The window tests' scene.
#include "render_test_scene.h"

#include "engine/core/game_object.h"
#include "engine/render/directional_light.h"
#include "engine/render/environment.h"

namespace render_test {

TestScene build_test_scene(engine::Scene& scene) {
  TestScene built;
  built.camera = scene.create_object("Main Camera");
  built.camera->transform().set_position({0.0f, 4.0f, -9.0f});
  built.camera->transform().look_at({0.0f, 0.5f, 0.0f});
  built.camera->add_component<engine::Camera>();

  engine::ObjectRef environment = scene.create_object("Environment");
  auto& env = environment->add_component<engine::Environment>();
  env.sky_top = {0.15f, 0.4f, 0.9f, 1.0f};
  env.sky_horizon = {0.8f, 0.9f, 1.0f, 1.0f};
  env.fog_start = 60.0f;
  env.fog_end = 200.0f;

  built.light = scene.create_object("Sun");
  built.light->transform().look_at(glm::vec3(0.4f, -1.0f, 0.6f));  // from the origin: down, away, right
  built.light->add_component<engine::DirectionalLight>();

  built.ground = add_renderer(scene, "Ground", "plane", {0, 0, 0}, {4, 1, 4}, {0.35f, 0.8f, 0.35f, 1.0f}).object().ref();
  built.red_box = add_renderer(scene, "RedBox", "box", {-2.0f, 0.75f, 0.0f}, {1.5f, 1.5f, 1.5f}, {0.9f, 0.15f, 0.1f, 1.0f})
                      .object()
                      .ref();
  built.blue_sphere =
      add_renderer(scene, "BlueSphere", "sphere", {2.0f, 0.75f, 0.0f}, {1.5f, 1.5f, 1.5f}, {0.15f, 0.3f, 0.95f, 1.0f})
          .object()
          .ref();
  return built;
}

glm::vec2 project(const engine::Camera& camera, glm::vec2 screen, glm::vec3 world) {
  const glm::vec4 clip = camera.projection_matrix(screen.x / screen.y) * camera.view_matrix() * glm::vec4(world, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return (ndc * 0.5f + 0.5f) * screen;
}

}  // namespace render_test
