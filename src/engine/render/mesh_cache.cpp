// Uploads procedural meshes: interleaved position (vec3) and uv (vec2) per vertex, 16-bit indices.
#include "engine/render/mesh_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <glm/geometric.hpp>
#include <string>

#include "engine/render/mesh_data.h"

namespace engine {
namespace {

// Turns mesh names into GL buffers on first request and serves them from a map afterwards. Water
// grids carry their cell counts in the name, which water_grid_for() writes and get() parses back;
// other names go to build_mesh(). Both routes end in upload(), whose buffers live until the cache
// is destroyed.
constexpr std::string_view kWaterGridPrefix = "water_grid:";
constexpr float kWaveHeight = 0.2f;  // the water shader's largest lift, for culling

GpuMesh upload(const MeshData& data, float extra_radius) {
  GpuMesh mesh;
  mesh.index_count = static_cast<GLsizei>(data.indices.size());
  // The farthest vertex from the origin sets the radius, so an off-centre mesh gets a larger
  // sphere than its shape needs.
  for (const MeshVertex& v : data.vertices)
    mesh.bounding_radius = std::max(mesh.bounding_radius, glm::length(v.position));
  mesh.bounding_radius += extra_radius;
  glGenVertexArrays(1, &mesh.vertex_array);
  glBindVertexArray(mesh.vertex_array);
  glGenBuffers(1, &mesh.vertex_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertex_buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &mesh.index_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.index_buffer);  // recorded in the vertex array
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  // Divisor 1 advances these attributes once per instance instead of per vertex; their pointers
  // must be set before drawing.
  for (GLuint location = 2; location <= 6; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindVertexArray(0);
  return mesh;
}

}  // namespace

// The GL context must still be current here, since the deletes are GL calls.
MeshCache::~MeshCache() {
  for (auto& [name, mesh] : meshes_) {
    glDeleteBuffers(1, &mesh.vertex_buffer);
    glDeleteBuffers(1, &mesh.index_buffer);
    glDeleteVertexArrays(1, &mesh.vertex_array);
  }
}

std::string MeshCache::water_grid_for(glm::vec2 size) {
  constexpr float kCellSize = 1.5f;
  auto cells_for = [&](float extent) {
    // Doubling stops once cells * 2.1 reaches the extent: for 10 units, 2 and 4 fall short (4.2,
    // 8.4) and 8 is taken, giving cells of 1.25 units.
    int cells = 2;  // a power of two, so nearby sizes share one grid
    while (cells < 256 && static_cast<float>(cells) * kCellSize * 1.4f < extent) cells *= 2;
    return cells;
  };
  // The longer side is halved until the product fits: 256x256 goes through 128x256 and 128x128 to
  // 64x128, which is 8192.
  int x = cells_for(size.x), z = cells_for(size.y);
  while (x * z > 8192) (x >= z ? x : z) /= 2;
  return std::string(kWaterGridPrefix) + std::to_string(x) + "x" + std::to_string(z);
}

const GpuMesh* MeshCache::get(std::string_view name) {
  if (auto it = meshes_.find(name); it != meshes_.end())
    return it->second.index_count ? &it->second : nullptr;
  std::optional<MeshData> data;
  float extra = 0.0f;
  if (name.starts_with(kWaterGridPrefix)) {
    int x = 0, z = 0;
    // A grid has (x + 1) * (z + 1) vertices, which must stay addressable by 16-bit indices; a
    // malformed or oversized name leaves data empty.
    if (std::sscanf(std::string(name.substr(kWaterGridPrefix.size())).c_str(), "%dx%d", &x, &z) == 2 &&
        x >= 1 && z >= 1 && (x + 1) * (z + 1) < 65536)
      data = build_grid_plane(x, z);
    extra = kWaveHeight;
  } else {
    data = build_mesh(name);
  }
  // Unknown names are remembered as empty so the lookup stays cheap.
  GpuMesh mesh = data ? upload(*data, extra) : GpuMesh{};
  auto& stored = meshes_.emplace(std::string(name), mesh).first->second;
  // Map nodes do not move when others are inserted, so returned pointers stay valid for the
  // cache's lifetime.
  return stored.index_count ? &stored : nullptr;
}

}  // namespace engine
