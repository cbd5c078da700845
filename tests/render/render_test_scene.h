// The window tests' small lit scene (assets/scenes/render_test.json): sky, a green ground plane, a
// red box on the left (-x) and a blue sphere on the right (+x), seen by a camera looking along +z;
// and helpers to add renderers and to find where a world point lands on the screen.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace render_test {

struct TestScene {
  engine::ObjectRef camera, light, ground, red_box, blue_sphere;
};

inline engine::MeshRenderer& add_renderer(engine::Scene& scene, const char* name, const char* mesh,
                                          glm::vec3 position, glm::vec3 scale, engine::Color color) {
  engine::ObjectRef object = scene.create_object(name);
  object->transform().set_position(position);
  object->transform().set_local_scale(scale);
  auto& renderer = object->add_component<engine::MeshRenderer>();
  renderer.mesh = mesh;
  renderer.color_tint = color;
  return renderer;
}

TestScene build_test_scene(engine::Scene& scene);

// Where a world point lands on the screen (pixels, origin bottom-left) for this camera.
glm::vec2 project(const engine::Camera& camera, glm::vec2 screen, glm::vec3 world);

}  // namespace render_test
