// The 3D renderer, a frame system. In draw_stage it draws the sky gradient and the world as seen
// by the first active, enabled Camera whose draw_over_ui is false (the renderers of its
// culling_layer); in late_draw_stage, after the UI, each active camera marked draw_over_ui over
// a cleared depth buffer. Opaque renderers are sorted by program, texture and mesh and drawn
// instanced, one draw per run (near to far inside a run); see-through ones follow back to front.
// Added by Window::install.
// Needs a current GL ES 3 context in the drawing stages only.
#pragma once

#include <glm/mat4x4.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/frame_system.h"
#include "engine/render/mesh_cache.h"
#include "engine/render/shader_program.h"
#include "engine/render/texture_cache.h"

namespace engine {

class Camera;
class Scene;

class Renderer : public FrameSystem {
 public:
  struct FrameStats {
    int draw_calls = 0;
    int drawn = 0;   // renderers drawn
    int culled = 0;  // outside the view
  };

  explicit Renderer(Scene& scene);
  ~Renderer() override;

  void draw_stage() override;
  void late_draw_stage() override;

  // Textures by ref, for other drawing systems that share the context (the UI's images).
  TextureCache& textures() { return textures_; }
  // Counts of the last world pass (draw_stage).
  const FrameStats& last_stats() const { return stats_; }

 private:
  struct Item;
  struct Pass;
  bool ensure_gl();
  void draw_pass(Camera& camera, bool with_sky);
  void collect(const Pass& pass, std::vector<Item>& opaque, std::vector<Item>& blended);
  void draw_sky(const Pass& pass);
  void draw_items(const Pass& pass, std::vector<Item>& items, bool blended);
  // Reports a problem once per key (a bad mesh or shader name), not once per renderer and frame.
  void warn_once(const std::string& key, const std::string& what);

  Scene& scene_;
  MeshCache meshes_;
  TextureCache textures_;
  std::unique_ptr<ShaderProgram> lit_, unlit_, water_, sky_;
  GLuint instance_buffer_ = 0;
  GLuint sky_vertex_array_ = 0;
  bool gl_ready_ = false;
  bool gl_failed_ = false;
  std::vector<float> instance_data_;
  std::vector<Item> opaque_, blended_;
  std::set<std::string> warned_;
  FrameStats stats_;
};

}  // namespace engine
