// The procedural meshes: documented sizes, outward winding (what back-face culling keeps) and
// texture coordinates in range. A wrongly wound face would vanish on screen.
#include "engine/render/mesh_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/geometric.hpp>

#include "engine/render/mesh_cache.h"

using engine::MeshData;

namespace {

// One row of the table: the expected bounds, and a rule that turns "outward" into a sign. A face
// is wound right when its normal has a positive dot product with the vector from inside_of(centre)
// to the centre.
struct MeshCase {
  const char* name;
  glm::vec3 min, max;  // expected bounds
  // The point a face's outward normal points away from, for the face centre c.
  std::function<glm::vec3(glm::vec3 c)> inside_of;
};

// Serves shapes whose faces can all be judged from one point in the middle.
glm::vec3 origin(glm::vec3) { return {0, 0, 0}; }
// Capsules and cylinders bulge away from their axis segment.
glm::vec3 axis_point(glm::vec3 c, float half) { return {0, std::clamp(c.y, -half, half), 0}; }

// Each reference point must lie strictly behind the faces it judges. The cylinder clamps to 0.99,
// not 1.0, for its caps: a cap centre at y = 1 is then 0.01 above its point, so an upward normal
// gives a positive dot product, where 1.0 would give zero and count as inward. The plane has no
// inside, so its point sits one unit below each face and only upward normals pass.
const MeshCase kMeshes[] = {
    {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, origin},
    {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, origin},
    {"cylinder", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, [](glm::vec3 c) { return axis_point(c, 0.99f); }},
    {"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, [](glm::vec3) { return glm::vec3(0, -0.3f, 0); }},
    {"plane", {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, [](glm::vec3 c) { return c - glm::vec3(0, 1, 0); }},
    {"capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, [](glm::vec3 c) { return axis_point(c, 0.5f); }},
    {"torus",
     {-0.65f, -0.15f, -0.65f},
     {0.65f, 0.15f, 0.65f},
     [](glm::vec3 c) {  // the nearest point of the ring through the tube's centre
       const glm::vec2 flat(c.x, c.z);
       // The ring's radius is 0.5 and the tube's 0.15, which gives the 0.65 in the bounds. The
       // vec2's y holds the world z.
       const glm::vec2 ring = glm::normalize(flat) * 0.5f;
       return glm::vec3(ring.x, 0, ring.y);
     }},
    {"smooth_sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, origin},
    {"teardrop", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, [](glm::vec3 c) { return glm::vec3(0, 0, c.z); }},
    {"duck_body",
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f},
     [](glm::vec3 c) {  // the tail's centre line rises towards the back
       // Falls from 1 at z = -0.5 to 0 at z = -0.1 and stays there. At z = -0.3 it is 0.5, so the
       // centre line is raised by 0.42 * 0.25 = 0.105.
       const float back = std::max(0.0f, 1.0f - (c.z + 0.5f) / 0.4f);
       return glm::vec3(0, 0.42f * back * back, c.z);
     }},
    {"duck_head", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, origin},
    {"duck_wing",
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f},
     [](glm::vec3 c) { return glm::vec3(0, 0, c.z); }},
};

TEST(MeshData, EveryShapeHasItsSizeOutwardFacesAndValidUvs) {
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(c.name);
    std::optional<MeshData> mesh = engine::build_mesh(c.name);
    ASSERT_TRUE(mesh);
    ASSERT_GT(mesh->triangle_count(), 1u);
    ASSERT_EQ(mesh->indices.size() % 3, 0u);
    // Checked before any corner is read, since corner() is used below to look up vertices. A
    // failed ASSERT leaves the whole test, so later shapes are not checked.
    for (uint16_t index : mesh->indices) ASSERT_LT(index, mesh->vertices.size());
    glm::vec3 lo(1e9f), hi(-1e9f);
    int inward = 0;
    for (size_t t = 0; t < mesh->triangle_count(); ++t) {
      const glm::vec3 a = mesh->corner(t, 0).position, b = mesh->corner(t, 1).position,
                      d = mesh->corner(t, 2).position;
      // The direction follows the winding order a, b, d, and the length is twice the triangle's
      // area, so zero means a degenerate triangle.
      const glm::vec3 normal = glm::cross(b - a, d - a);
      const glm::vec3 centre = (a + b + d) / 3.0f;
      EXPECT_GT(glm::length(normal), 0.0f) << "degenerate triangle " << t;
      // Zero counts as inward too, so a face seen edge-on from its reference point fails.
      if (glm::dot(normal, centre - c.inside_of(centre)) <= 0.0f) ++inward;
    }
    for (const auto& v : mesh->vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_TRUE(v.uv.x >= 0.0f && v.uv.x <= 1.0f && v.uv.y >= 0.0f && v.uv.y <= 1.0f);
    }
    EXPECT_EQ(inward, 0) << "faces wound inward would be culled";
    for (int axis = 0; axis < 3; ++axis) {
      // The tolerance leaves room for round shapes, whose flat facets may stop just short of the
      // true extreme.
      EXPECT_NEAR(lo[axis], c.min[axis], 0.02f) << "axis " << axis;
      EXPECT_NEAR(hi[axis], c.max[axis], 0.02f) << "axis " << axis;
    }
  }
}

// The plane is left out because its border edges belong to one triangle only.
TEST(MeshData, ClosedShapesHaveNoHoles) {
  // In a closed surface every edge is shared by exactly two triangles, in opposite directions.
  for (const char* name : {"box", "sphere", "cylinder", "cone", "capsule", "torus", "smooth_sphere",
                           "teardrop", "duck_body", "duck_head", "duck_wing"}) {
    SCOPED_TRACE(name);
    const MeshData mesh = *engine::build_mesh(name);
    // Compares positions, not indices, because corners that meet may be separate vertices with
    // their own normal or uv. Rounding to 1/10000 of a unit absorbs float noise: 0.5 becomes 5000.
    auto key = [](glm::vec3 p) {
      return std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    };
    std::map<std::pair<decltype(key({})), decltype(key({}))>, int> directed;
    for (size_t t = 0; t < mesh.triangle_count(); ++t)
      for (int e = 0; e < 3; ++e)
        ++directed[{key(mesh.corner(t, e).position), key(mesh.corner(t, (e + 1) % 3).position)}];
    int unmatched = 0;
    for (const auto& [edge, count] : directed) {
      auto reverse = directed.find({edge.second, edge.first});
      // A missing triangle leaves its three neighbours' edges without a reverse. A flipped one
      // repeats its neighbours' directions, so those edges have a count of 2.
      if (count != 1 || reverse == directed.end() || reverse->second != 1) ++unmatched;
    }
    EXPECT_EQ(unmatched, 0);
  }
}

// Names match exactly, including case. A bare "water_grid" is refused as well; the names
// water_grid_for makes carry cell counts after a colon.
TEST(MeshData, UnknownNamesAreRefused) {
  for (const char* name : {"", "Box", "cube", "water_grid"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(engine::build_mesh(name));
    EXPECT_FALSE(engine::is_known_mesh(name));
  }
}

TEST(MeshData, VerticesAreSharedWhereTheyMeet) {
  // A grid of n x n cells has (n + 1)^2 distinct corners.
  const MeshData grid = engine::build_grid_plane(16);
  EXPECT_EQ(grid.triangle_count(), 16u * 16u * 2u);
  // 289 vertices; four separate corners per cell would make 1024.
  EXPECT_EQ(grid.vertices.size(), 17u * 17u);
}

TEST(MeshData, WaterGridIsAFlatDividedPlane) {
  const MeshData grid = engine::build_grid_plane(40);
  EXPECT_EQ(grid.triangle_count(), 40u * 40u * 2u);
  for (const auto& v : grid.vertices) {
    EXPECT_EQ(v.position.y, 0.0f);
    EXPECT_LE(std::abs(v.position.x), 5.0f);
  }
}

}  // namespace

namespace {

TEST(WaterGrid, CellsStayNearlySquareAndTheCountBounded) {
  struct Case {
    glm::vec2 size;       // world units of the water plane
    // Must leave room for the cell cap: 2000 x 2000 split into 8192 cells gives sides of about 22,
    // hence the looser 50.
    float max_cell_side;  // largest allowed cell side
  };
  for (const Case& c : {Case{{8, 5}, 3.0f}, Case{{10, 10}, 3.0f}, Case{{40, 400}, 3.2f}, Case{{3, 120}, 3.2f},
                        Case{{1, 1}, 3.0f}, Case{{2000, 2000}, 50.0f}}) {
    SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y);
    const std::string name = engine::MeshCache::water_grid_for(c.size);
    int x = 0, z = 0;
    ASSERT_EQ(std::sscanf(name.c_str(), "water_grid:%dx%d", &x, &z), 2) << name;
    EXPECT_LE(x * z, 8192) << "bounded vertex work per plane";
    const float side_x = c.size.x / static_cast<float>(x), side_z = c.size.y / static_cast<float>(z);
    EXPECT_LE(std::max(side_x, side_z), c.max_cell_side);
    // On narrower planes, here 1x1 and 3x120, a cell cannot be wider than the plane itself, so its
    // proportions are not checked.
    if (c.size.x >= 4.0f && c.size.y >= 4.0f) {
      EXPECT_LE(std::max(side_x, side_z) / std::min(side_x, side_z), 2.5f) << "no slivers";
    }
  }
}

}  // namespace
