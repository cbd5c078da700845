// Procedural low-poly meshes, built on the CPU as indexed triangles. Vertices with the same
// position and uv are shared: the shaders take each face's normal from screen-space derivatives,
// so faces shade flat without per-face vertices. Triangles wind counter-clockwise about their
// outward normal by the right-hand rule; the renderer sets glFrontFace to match the left-handed
// view. Sizes follow the usual engine primitives so templates can be composed by eye:
//   box 1x1x1 centred; sphere diameter 1; cylinder and capsule diameter 1, height 2 (y from -1 to 1);
//   cone base diameter 1 at y=-0.5, tip at y=0.5; plane 10x10 in x/z facing +y;
//   torus in the x/z plane, ring radius 0.5, tube radius 0.15; smooth_sphere as sphere with finer
//   facets; teardrop 1x1x1, round at +z and pointed at -z; duck_body 1x1x1, a round chest at +z
//   and a flat tail that rises to a point at (0, 0.42, -0.5); duck_head a smooth ball of diameter
//   1; duck_wing as teardrop. The duck shapes (and teardrop) map u around the z axis (seam
//   underneath) and v from back to front: the body the whole skin, the wing its middle (v 0.15
//   to 0.65) and the head its front (v 0.8 to 1), so one skin reads the same on all three.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

struct MeshVertex {
  glm::vec3 position;
  glm::vec2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle
  size_t triangle_count() const { return indices.size() / 3; }
  // Corner `corner` (0..2) of triangle `triangle`.
  const MeshVertex& corner(size_t triangle, int corner) const {
    return vertices[indices[triangle * 3 + corner]];
  }
};

// The names a MeshRenderer may use.
bool is_known_mesh(std::string_view name);

// The mesh called `name`, or nothing for an unknown name.
std::optional<MeshData> build_mesh(std::string_view name);

// A plane of 10x10 units split into cells_x by cells_z cells: the water surface, whose vertices
// the water shader moves.
MeshData build_grid_plane(int cells_x, int cells_z);
inline MeshData build_grid_plane(int cells) { return build_grid_plane(cells, cells); }

}  // namespace engine
