// GL vertex buffers of the procedural meshes, built on first use and kept for the life of the GL
// context. Each mesh has its own vertex array; the renderer points the per-instance attributes
// (2..6) at its instance buffer before each draw.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/render/gl.h"

namespace engine {

struct GpuMesh {
  GLuint vertex_array = 0;
  GLuint vertex_buffer = 0;
  GLsizei vertex_count = 0;
  float bounding_radius = 0.0f;  // around the mesh's origin
};

class MeshCache {
 public:
  // Name of the finely divided plane that water is drawn with.
  static constexpr std::string_view kWaterGrid = "water_grid";

  MeshCache() = default;
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;
  ~MeshCache();

  // The mesh for a MeshRenderer name (or kWaterGrid), or null for an unknown name.
  const GpuMesh* get(std::string_view name);

 private:
  std::map<std::string, GpuMesh, std::less<>> meshes_;
};

}  // namespace engine
