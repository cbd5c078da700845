// Uploads procedural meshes: interleaved position (vec3) and uv (vec2) per vertex.
#include "engine/render/mesh_cache.h"

#include <algorithm>
#include <cstddef>

#include <glm/geometric.hpp>

#include "engine/render/mesh_data.h"

namespace engine {
namespace {

constexpr int kWaterCells = 16;
constexpr float kWaveHeight = 0.2f;  // the water shader's largest lift, for culling

GpuMesh upload(const MeshData& data, float extra_radius) {
  GpuMesh mesh;
  mesh.vertex_count = static_cast<GLsizei>(data.vertices.size());
  for (const MeshVertex& v : data.vertices) mesh.bounding_radius = std::max(mesh.bounding_radius, glm::length(v.position));
  mesh.bounding_radius += extra_radius;
  glGenVertexArrays(1, &mesh.vertex_array);
  glBindVertexArray(mesh.vertex_array);
  glGenBuffers(1, &mesh.vertex_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertex_buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  for (GLuint location = 2; location <= 6; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindVertexArray(0);
  return mesh;
}

}  // namespace

MeshCache::~MeshCache() {
  for (auto& [name, mesh] : meshes_) {
    glDeleteBuffers(1, &mesh.vertex_buffer);
    glDeleteVertexArrays(1, &mesh.vertex_array);
  }
}

const GpuMesh* MeshCache::get(std::string_view name) {
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second.vertex_count ? &it->second : nullptr;
  std::optional<MeshData> data;
  float extra = 0.0f;
  if (name == kWaterGrid) {
    data = build_grid_plane(kWaterCells);
    extra = kWaveHeight;
  } else {
    data = build_mesh(name);
  }
  // Unknown names are remembered as empty so the lookup stays cheap.
  GpuMesh mesh = data ? upload(*data, extra) : GpuMesh{};
  auto& stored = meshes_.emplace(std::string(name), mesh).first->second;
  return stored.vertex_count ? &stored : nullptr;
}

}  // namespace engine
