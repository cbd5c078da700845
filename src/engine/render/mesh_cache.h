// GL vertex buffers of the procedural meshes, built on first use and kept for the life of the GL
// context. Each mesh has its own vertex array; the renderer points the per-instance attributes
// (2..6) at its instance buffer before each draw.
#pragma once

#include <glm/vec2.hpp>
#include <map>
#include <string>
#include <string_view>

#include "engine/render/gl.h"

namespace engine {

struct GpuMesh {
  GLuint vertex_array = 0;
  GLuint vertex_buffer = 0;
  GLuint index_buffer = 0;
  GLsizei index_count = 0;       // 16-bit indices, three per triangle
  float bounding_radius = 0.0f;  // around the mesh's origin
};

class MeshCache {
 public:
  // The divided plane that water is drawn with, for a plane of `size` world units (x, z): cells
  // of about 1.5 units along each side (2 to 256 a side, at most 8192 in all, coarser beyond), so
  // waves look alike at any size and stretched planes get no slivers.
  static std::string water_grid_for(glm::vec2 size);

  MeshCache() = default;
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;
  ~MeshCache();

  // The mesh for a MeshRenderer name (or a water grid name), or null for an unknown name.
  const GpuMesh* get(std::string_view name);

 private:
  std::map<std::string, GpuMesh, std::less<>> meshes_;
};

}  // namespace engine
