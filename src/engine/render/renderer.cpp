// The renderer's passes. Sections: [set-up] GL objects made on first draw; [passes] world and
// over-UI passes; [collect] visible renderers into sorted lists; [draw] sky and instanced runs.
// Order within a pass: opaque runs, then the sky on the far plane, then see-through objects.
#include "engine/render/renderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_data.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/render/shader_sources.h"

namespace engine {

namespace {
// Must match the five four-float attributes that draw_items() sets up, 80 bytes per instance.
constexpr int kFloatsPerInstance = 20;  // model matrix (16) + colour (4)
}  // namespace

// One object that passed culling, flattened so that sorting and drawing need not go back to its
// component. The pointers are borrowed; collect() refills the lists on each pass.
struct Renderer::Item {
  ShaderProgram* program;
  GLuint texture;
  bool textured;  // false: the texture is plain white
  bool mirrored;  // a negative scale turns the winding over
  const GpuMesh* mesh;
  glm::mat4 model;
  glm::vec4 color;
  // View-space z of the object's origin; larger is farther away.
  float depth;  // along the view, for back-to-front order
};

// What one draw_pass() takes from its camera, environment and light, copied once so that each
// program receives the same values.
struct Renderer::Pass {
  glm::mat4 view, view_projection;
  glm::vec3 camera_position;
  int layer = 0;
  std::array<glm::vec4, 6> frustum;
  glm::vec3 light_direction{0, -1, 0};
  glm::vec3 light_color{0.0f};
  glm::vec3 ambient, fog_color, sky_top, sky_horizon;
  glm::vec2 fog_range;
  float time = 0.0f;
};

// ---- [set-up] ---------------------------------------------------------------------------------

Renderer::Renderer(Scene& scene) : scene_(scene) {}

Renderer::~Renderer() {
  if (instance_buffer_) glDeleteBuffers(1, &instance_buffer_);
  if (sky_vertex_array_) glDeleteVertexArrays(1, &sky_vertex_array_);
}

// Runs the set-up once and latches the outcome in gl_ready_ or gl_failed_. A failure is permanent,
// so broken shaders are logged once instead of being rebuilt on each frame.
bool Renderer::ensure_gl() {
  if (gl_ready_ || gl_failed_) return gl_ready_;
  std::string error;
  auto build = [&](const char* name, const char* vertex,
                   const char* fragment) -> std::unique_ptr<ShaderProgram> {
    auto program = ShaderProgram::build(name, vertex, fragment);
    if (!program) {
      error = program.error().message;
      return nullptr;
    }
    // Samplers read unit 0.
    glUseProgram(program->id());
    // glUniform1i writes to the program in use, so glUseProgram must come first.
    glUniform1i(program->uniform("u_main_tex"), 0);
    return std::make_unique<ShaderProgram>(std::move(*program));
  };
  // Each build runs only if the one before it succeeded. A non-null sky_ therefore means that all
  // four programs exist, and error holds the message of the first failure.
  lit_ = build("lit", shaders::kMeshVertex, shaders::kLitFragment);
  if (lit_) unlit_ = build("unlit", shaders::kMeshVertex, shaders::kUnlitFragment);
  if (unlit_) water_ = build("water", shaders::kWaterVertex, shaders::kWaterFragment);
  if (water_) sky_ = build("sky", shaders::kSkyVertex, shaders::kSkyFragment);
  if (!sky_) {
    spdlog::error("renderer disabled: {}", error);
    gl_failed_ = true;
    return false;
  }
  glGenBuffers(1, &instance_buffer_);
  // Stays without attributes: draw_sky() binds it to draw three vertices that read no buffer.
  glGenVertexArrays(1, &sky_vertex_array_);
  gl_ready_ = true;
  return true;
}

void Renderer::warn_once(const std::string& key, const std::string& what) {
  // insert() reports true only for a key not seen before, so a fault that recurs on each frame is
  // logged once.
  if (warned_.insert(key).second) spdlog::warn("renderer: {}", what);
}

// ---- [passes] ---------------------------------------------------------------------------------

namespace {

// Returns the earliest created active component, or null. It reads the component without testing
// the entry's object handle, so it relies on entries whose objects are alive.
template <class T>
T* first_active(std::vector<RenderWorld::Entry<T>>& entries) {
  for (auto& entry : entries)
    if (entry.component->is_active_and_enabled()) return entry.component;
  return nullptr;
}

glm::vec3 rgb(Color c) { return glm::vec3(c); }

}  // namespace

void Renderer::draw_stage() {
  stats_ = {};
  RenderWorld& world = scene_.extension<RenderWorld>();
  // Pruned before the GL check, so the lists are trimmed even when set-up has failed, and before
  // the loops below read the component pointers.
  world.prune();
  if (!ensure_gl()) return;
  Camera* main = nullptr;
  for (auto& entry : world.cameras)
    if (!entry.component->draw_over_ui && entry.component->is_active_and_enabled()) {
      main = entry.component;
      break;
    }
  const glm::ivec2 size = glm::max(glm::ivec2(scene_.input().screen_size()), glm::ivec2(1));
  glViewport(0, 0, size.x, size.y);
  if (!main) {
    // Nothing looks at the world: show the sky's horizon colour rather than stale pixels.
    const Environment* environment = first_active(world.environments);
    const Color horizon = environment ? environment->sky_horizon : Environment().sky_horizon;
    // glClear obeys the scissor test and the depth mask, so both are reset first; otherwise only
    // part of the screen, or no depth, would be cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(horizon.r, horizon.g, horizon.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  draw_pass(*main, true);
}

void Renderer::late_draw_stage() {
  RenderWorld& world = scene_.extension<RenderWorld>();
  // This stage never starts the GL set-up itself; it depends on draw_stage() having done so.
  if (!gl_ready_) return;
  // draw_pass() adds to stats_, so the counts are saved and put back to report the world pass
  // alone.
  const FrameStats world_stats = stats_;
  for (auto& entry : world.cameras)
    if (entry.object && entry.component->draw_over_ui && entry.component->is_active_and_enabled())
      draw_pass(*entry.component, false);
  stats_ = world_stats;
}

void Renderer::draw_pass(Camera& camera, bool with_sky) {
  RenderWorld& world = scene_.extension<RenderWorld>();
  // The clamp keeps the aspect ratio finite: a 0x0 screen gives 1/1 instead of a division by zero.
  const glm::vec2 size = glm::max(scene_.input().screen_size(), glm::vec2(1.0f));
  Pass pass;
  pass.view = camera.view_matrix();
  pass.view_projection = camera.projection_matrix(size.x / size.y) * pass.view;
  pass.camera_position = camera.transform().position();
  pass.layer = camera.culling_layer;
  // Frustum planes (inside: dot(plane, (p, 1)) >= 0), normalised so distances are in world units.
  const glm::mat4& m = pass.view_projection;
  // glm stores columns first, so each row is gathered across the four columns. A point is inside
  // when -w <= x <= w in clip space, and likewise for y and z, which makes each plane the sum or
  // difference of row3 and another row. With x = -3 and w = 2, row3 + row0 gives -1, which is
  // outside.
  const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]), row1(m[0][1], m[1][1], m[2][1], m[3][1]),
      row2(m[0][2], m[1][2], m[2][2], m[3][2]), row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  pass.frustum = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
  // The whole plane, w included, is divided by the length of its normal. The floor avoids dividing
  // by zero for a degenerate matrix.
  for (glm::vec4& plane : pass.frustum) plane /= std::max(glm::length(glm::vec3(plane)), 1e-6f);

  const Environment defaults;
  const Environment* environment = first_active(world.environments);
  if (!environment) environment = &defaults;
  pass.ambient = rgb(environment->ambient);
  pass.fog_color = rgb(environment->fog_color);
  pass.fog_range = {environment->fog_start, environment->fog_end};
  pass.sky_top = rgb(environment->sky_top);
  pass.sky_horizon = rgb(environment->sky_horizon);
  // Without an active light the pass keeps its defaults, a downward direction and a black colour.
  if (DirectionalLight* light = first_active(world.lights)) {
    pass.light_direction = glm::normalize(light->transform().forward());
    pass.light_color = rgb(light->color) * light->intensity;
  }
  pass.time = static_cast<float>(scene_.clock().time());

  // Other systems (the UI) change GL state between passes: set everything this pass relies on.
  glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // Depth writes must be on for the clear below to take effect. Colour is not cleared: the sky
  // fills the uncovered pixels of the world pass, and an over-UI pass must keep the picture
  // beneath it.
  glDepthMask(GL_TRUE);
  glClearDepthf(1.0f);
  glClear(GL_DEPTH_BUFFER_BIT);

  opaque_.clear();
  blended_.clear();
  collect(pass, opaque_, blended_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  draw_items(pass, opaque_, false);
  // The sky sits on the far plane after the opaque objects, so only uncovered pixels shade it.
  if (with_sky) draw_sky(pass);
  // draw_sky() leaves culling off, so it is turned on again here.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage builds up correctly. Source alpha 0.5 over 1 gives
  // 0.5 + 0.5 = 1, while using the colour factors for alpha would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // See-through objects are still tested against opaque depth, but write none, so they cannot hide
  // one another.
  glDepthMask(GL_FALSE);
  draw_items(pass, blended_, true);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // Unbinding keeps later buffer and attribute calls from altering the last mesh's vertex array.
  glBindVertexArray(0);
}

// ---- [collect] --------------------------------------------------------------------------------

void Renderer::collect(const Pass& pass, std::vector<Item>& opaque, std::vector<Item>& blended) {
  for (auto& entry : scene_.extension<RenderWorld>().renderers) {
    MeshRenderer& renderer = *entry.component;
    if (!renderer.visible || renderer.layer != pass.layer || !renderer.is_active_and_enabled()) continue;
    // Reads through shared_material(), because material() would give each drawn renderer its own
    // copy.
    const Material& material = renderer.shared_material();
    ShaderProgram* program = lit_.get();
    bool water_plane = false;  // water on a plane: drawn on a grid fine enough for waves
    if (material.shader == "unlit") {
      program = unlit_.get();
    } else if (material.shader == "water") {
      program = water_.get();
      water_plane = renderer.mesh == "plane";
    } else if (material.shader != "lit") {
      warn_once("shader:" + material.shader, "unknown shader '" + material.shader + "', drawing it lit");
    }
    const glm::mat4 model = renderer.transform().world_matrix();
    // The lengths of model columns 0 and 2 are the world scales along x and z. The plane is 10
    // units wide, so scales of 3 and 2 ask for a grid suited to 30 by 20 units.
    const GpuMesh* mesh =
        water_plane
            ? meshes_.get(MeshCache::water_grid_for(
                  10.0f * glm::vec2(glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[2])))))
            : meshes_.get(renderer.mesh);
    if (!mesh) {
      warn_once("mesh:" + renderer.mesh, "unknown mesh '" + renderer.mesh + "' (first on '" +
                                             renderer.object().name() + "'), not drawn");
      continue;
    }
    const glm::vec3 centre(model[3]);
    // The largest axis scale is used so that the sphere still encloses a stretched mesh: radius
    // 0.5 at scale (1, 3, 1) becomes 1.5.
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    const float radius = mesh->bounding_radius * scale;
    bool inside = true;
    // An object is dropped once its sphere lies wholly behind one plane. With radius 1.5, a centre
    // at distance -2 is culled and one at -1 is kept.
    for (const glm::vec4& plane : pass.frustum)
      if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) {
        inside = false;
        break;
      }
    if (!inside) {
      ++stats_.culled;
      continue;
    }
    // Looked up after culling, so objects out of view do not request their texture.
    const GpuTexture& texture = textures_.get(material.texture("_MainTex"));
    const glm::vec4 color = material.color * renderer.color_tint;
    const float depth = (pass.view * glm::vec4(centre, 1.0f)).z;
    // The determinant is negative for an odd number of flipped axes: scale (-1, 1, 1) is mirrored,
    // (-1, -1, 1) is not.
    const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
    Item item{program, texture.id, !texture.plain_white, mirrored, mesh, model, color, depth};
    // The alpha includes the tint, so a tint alpha of 0.5 moves an opaque material to the blended
    // list.
    if (color.a < 0.999f || texture.has_alpha)
      blended.push_back(item);
    else
      opaque.push_back(item);
  }
  // The first four keys are the fields draw_items() compares to form runs, so the two must change
  // together. Their order only serves to place equal values side by side.
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
    if (a.program != b.program) return a.program < b.program;
    if (a.texture != b.texture) return a.texture < b.texture;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    // The two differ here, so this puts unmirrored items first.
    if (a.mirrored != b.mirrored) return b.mirrored;
    return a.depth < b.depth;  // near first inside a run, so hidden pixels fail the depth test early
  });
  // Farthest first, as blending needs; the stable sort keeps equal depths in the order the
  // renderers were added.
  std::stable_sort(blended.begin(), blended.end(),
                   [](const Item& a, const Item& b) { return a.depth > b.depth; });
}

// ---- [draw] -----------------------------------------------------------------------------------

void Renderer::draw_sky(const Pass& pass) {
  glEnable(GL_DEPTH_TEST);
  // Cleared depth is 1, the same as the far plane, so a strict less-than test would reject the sky
  // everywhere.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glUseProgram(sky_->id());
  const glm::mat4 inverse = glm::inverse(pass.view_projection);
  glUniformMatrix4fv(sky_->uniform("u_inverse_view_projection"), 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3fv(sky_->uniform("u_sky_top"), 1, glm::value_ptr(pass.sky_top));
  glUniform3fv(sky_->uniform("u_sky_horizon"), 1, glm::value_ptr(pass.sky_horizon));
  glBindVertexArray(sky_vertex_array_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.draw_calls;
  glDepthMask(GL_TRUE);
}

// Uploads the instance data of the whole list at once, then issues one instanced draw per run. It
// relies on the order collect() gave the items, since only neighbours are merged.
void Renderer::draw_items(const Pass& pass, std::vector<Item>& items, bool blended) {
  if (items.empty()) return;
  instance_data_.resize(items.size() * kFloatsPerInstance);
  for (size_t i = 0; i < items.size(); ++i) {
    float* out = &instance_data_[i * kFloatsPerInstance];
    // glm matrices are 16 consecutive floats, column by column, which is the layout the attributes
    // below read.
    std::memcpy(out, glm::value_ptr(items[i].model), 16 * sizeof(float));
    std::memcpy(out + 16, glm::value_ptr(items[i].color), 4 * sizeof(float));
  }
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  // Orphan the previous contents so the driver need not wait for draws still reading them.
  const auto bytes = static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instance_data_.data());
  glActiveTexture(GL_TEXTURE0);

  ShaderProgram* bound_program = nullptr;
  // This value and the -1 flags stand for nothing bound yet, so the first item sets every state.
  GLuint bound_texture = ~0u;
  int bound_textured = -1;
  int bound_mirrored = -1;
  size_t i = 0;
  while (i < items.size()) {
    // A run: consecutive items with the same program, texture, mesh and winding (blended: one
    // each, in depth order).
    size_t end = i + 1;
    if (!blended)
      while (end < items.size() && items[end].program == items[i].program &&
             items[end].texture == items[i].texture && items[end].mesh == items[i].mesh &&
             items[end].mirrored == items[i].mirrored)
        ++end;
    const Item& first = items[i];
    if (static_cast<int>(first.mirrored) != bound_mirrored) {
      bound_mirrored = first.mirrored;
      // Meshes wind counter-clockwise about their outward normals; the left-handed view mirrors
      // that on screen, so front faces appear clockwise, unless the object is mirrored itself.
      glFrontFace(first.mirrored ? GL_CCW : GL_CW);
    }
    if (first.program != bound_program) {
      // Uniform values belong to a program, so the pass values are sent again at each switch.
      bound_program = first.program;
      glUseProgram(bound_program->id());
      glUniformMatrix4fv(bound_program->uniform("u_view_projection"), 1, GL_FALSE,
                         glm::value_ptr(pass.view_projection));
      glUniform3fv(bound_program->uniform("u_camera_position"), 1, glm::value_ptr(pass.camera_position));
      glUniform3fv(bound_program->uniform("u_fog_color"), 1, glm::value_ptr(pass.fog_color));
      glUniform2fv(bound_program->uniform("u_fog_range"), 1, glm::value_ptr(pass.fog_range));
      glUniform3fv(bound_program->uniform("u_light_direction"), 1, glm::value_ptr(pass.light_direction));
      glUniform3fv(bound_program->uniform("u_light_color"), 1, glm::value_ptr(pass.light_color));
      glUniform3fv(bound_program->uniform("u_ambient"), 1, glm::value_ptr(pass.ambient));
      glUniform1f(bound_program->uniform("u_time"), pass.time);
      // u_textured is also held per program, so it is marked unknown here. The texture binding and
      // front face are context state and survive the switch.
      bound_textured = -1;
    }
    if (static_cast<int>(first.textured) != bound_textured) {
      bound_textured = first.textured;
      glUniform1i(bound_program->uniform("u_textured"), bound_textured);
    }
    if (first.texture != bound_texture) {
      bound_texture = first.texture;
      glBindTexture(GL_TEXTURE_2D, bound_texture);
    }
    glBindVertexArray(first.mesh->vertex_array);
    // glVertexAttribPointer records the buffer bound at that moment, and binding a vertex array
    // does not change that binding, so the instance buffer is bound explicitly.
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
    // The attributes are pointed at the run's first item, because instance numbering restarts at 0
    // in each draw. A run starting at item 3 begins at byte 3 * 20 * 4 = 240, with its colour at
    // 240 + 64 = 304.
    const size_t base = i * kFloatsPerInstance * sizeof(float);
    constexpr GLsizei kStride = kFloatsPerInstance * sizeof(float);
    // Attributes 2 to 5 take the matrix columns and attribute 6 the colour.
    for (GLuint column = 0; column < 5; ++column)
      glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, kStride,
                            reinterpret_cast<const void*>(base + column * 4 * sizeof(float)));
    // The null offset means the start of the index buffer recorded in the mesh's vertex array.
    glDrawElementsInstanced(GL_TRIANGLES, first.mesh->index_count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(end - i));
    ++stats_.draw_calls;
    // Counts objects, while draw_calls counts runs.
    stats_.drawn += static_cast<int>(end - i);
    i = end;
  }
}

}  // namespace engine
