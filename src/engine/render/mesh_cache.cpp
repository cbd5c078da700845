// Uploads procedural meshes: interleaved position (vec3) and uv (vec2) per vertex, 16-bit indices.
#include "engine/render/mesh_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <glm/geometric.hpp>

#include "engine/render/mesh_data.h"

namespace engine {
namespace {

constexpr std::string_view kWaterGridPrefix = "water_grid:";
constexpr float kWaveHeight = 0.2f;  // the water shader's largest lift, for culling

GpuMesh upload(const MeshData& data, float extra_radius) {
  GpuMesh mesh;
  mesh.index_count = static_cast<GLsizei>(data.indices.size());
  for (const MeshVertex& v : data.vertices) mesh.bounding_radius = std::max(mesh.bounding_radius, glm::length(v.position));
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
    glDeleteBuffers(1, &mesh.index_buffer);
    glDeleteVertexArrays(1, &mesh.vertex_array);
  }
}

std::string MeshCache::water_grid_for(float extent) {
  int cells = 4;
  while (cells < 32 && static_cast<float>(cells) * 1.25f * 1.5f < extent) cells *= 2;
  return std::string(kWaterGridPrefix) + std::to_string(cells);
}

const GpuMesh* MeshCache::get(std::string_view name) {
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second.index_count ? &it->second : nullptr;
  std::optional<MeshData> data;
  float extra = 0.0f;
  if (name.starts_with(kWaterGridPrefix)) {
    const int cells = std::atoi(std::string(name.substr(kWaterGridPrefix.size())).c_str());
    if (cells >= 1 && cells <= 64) data = build_grid_plane(cells);
    extra = kWaveHeight;
  } else {
    data = build_mesh(name);
  }
  // Unknown names are remembered as empty so the lookup stays cheap.
  GpuMesh mesh = data ? upload(*data, extra) : GpuMesh{};
  auto& stored = meshes_.emplace(std::string(name), mesh).first->second;
  return stored.index_count ? &stored : nullptr;
}

}  // namespace engine
