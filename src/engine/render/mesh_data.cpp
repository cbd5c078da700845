// Builders of the procedural meshes. Each shape is made of quads and triangles emitted in the
// outward counter-clockwise order; segment counts are kept low for the faceted look.
#include "engine/render/mesh_data.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <map>

namespace engine {
namespace {

constexpr int kRoundSegments = 12;  // around cylinders, cones, capsules and spheres
constexpr int kSphereRings = 8;

class MeshBuilder {
 public:
  // A triangle with counter-clockwise winding about its outward normal.
  void triangle(MeshVertex a, MeshVertex b, MeshVertex c) {
    // Degenerate triangles (poles of a sphere, a cone's tip) add nothing visible.
    if (glm::length(glm::cross(b.position - a.position, c.position - a.position)) < 1e-9f) return;
    for (const MeshVertex& v : {a, b, c}) data_.indices.push_back(index_of(v));
  }
  // A quad a-b-c-d, counter-clockwise about its outward normal.
  void quad(MeshVertex a, MeshVertex b, MeshVertex c, MeshVertex d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  MeshData take() { return std::move(data_); }

 private:
  // Shares vertices whose position and uv agree (to 1e-5), so seams and poles stay distinct
  // where their uvs differ.
  uint16_t index_of(const MeshVertex& v) {
    auto q = [](float f) { return std::lround(f * 1e5f); };
    const std::array<long, 5> key{q(v.position.x), q(v.position.y), q(v.position.z), q(v.uv.x), q(v.uv.y)};
    auto [it, added] = index_.try_emplace(key, static_cast<uint16_t>(data_.vertices.size()));
    if (added) {
      assert(data_.vertices.size() < 65535 && "mesh too large for 16-bit indices");
      data_.vertices.push_back(v);
    }
    return it->second;
  }

  MeshData data_;
  std::map<std::array<long, 5>, uint16_t> index_;
};

MeshVertex vertex(glm::vec3 position, glm::vec2 uv) { return {position, uv}; }

MeshData build_box() {
  MeshBuilder builder;
  // For each face: its normal and two in-plane axes (u, v) with u x v = normal.
  struct Face {
    glm::vec3 normal, u, v;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Face& face : faces) {
    const glm::vec3 centre = face.normal * 0.5f;
    auto at = [&](float s, float t) {
      return vertex(centre + face.u * (s - 0.5f) + face.v * (t - 0.5f), {s, t});
    };
    builder.quad(at(0, 0), at(1, 0), at(1, 1), at(0, 1));
  }
  return builder.take();
}

// A surface of revolution about +y through the profile points (radius, height), listed from the
// bottom up; u runs around, v along the profile. Rings of radius 0 close the ends as fans.
void add_revolution(MeshBuilder& builder, const std::vector<glm::vec2>& profile, int segments) {
  auto at = [&](int ring, int segment) {
    const float angle = glm::two_pi<float>() * static_cast<float>(segment) / static_cast<float>(segments);
    glm::vec2 p = profile[ring];
    // sin(pi) and cos(pi/2) are not quite zero: close the poles exactly so they leave no slivers.
    if (std::abs(p.x) < 1e-5f) p.x = 0.0f;
    // Angle measured from +z towards +x, so u grows clockwise seen from above.
    const glm::vec3 position{p.x * std::sin(angle), p.y, p.x * std::cos(angle)};
    return vertex(position, {static_cast<float>(segment) / static_cast<float>(segments),
                             static_cast<float>(ring) / static_cast<float>(profile.size() - 1)});
  };
  for (size_t ring = 0; ring + 1 < profile.size(); ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      const int r = static_cast<int>(ring);
      // Around (from +z towards +x) first, then up the profile: counter-clockwise seen from outside.
      builder.quad(at(r, segment), at(r, segment + 1), at(r + 1, segment + 1), at(r + 1, segment));
    }
  }
}

// A flat disc cap at height y facing +y (up) or -y.
void add_cap(MeshBuilder& builder, float radius, float y, bool up, int segments) {
  const MeshVertex centre = vertex({0, y, 0}, {0.5f, 0.5f});
  for (int segment = 0; segment < segments; ++segment) {
    auto rim = [&](int s) {
      const float angle = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      return vertex({radius * std::sin(angle), y, radius * std::cos(angle)},
                    {0.5f + 0.5f * std::sin(angle), 0.5f + 0.5f * std::cos(angle)});
    };
    // Seen from above, angle growing from +z to +x turns clockwise.
    if (up)
      builder.triangle(centre, rim(segment), rim(segment + 1));
    else
      builder.triangle(centre, rim(segment + 1), rim(segment));
  }
}

MeshData build_sphere() {
  std::vector<glm::vec2> profile;
  for (int ring = 0; ring <= kSphereRings; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / kSphereRings;  // 0 at the bottom
    profile.push_back({0.5f * std::sin(theta), -0.5f * std::cos(theta)});
  }
  MeshBuilder builder;
  add_revolution(builder, profile, kRoundSegments);
  return builder.take();
}

MeshData build_capsule() {
  // Two hemispheres of radius 0.5 joined by a straight section from y=-0.5 to 0.5.
  std::vector<glm::vec2> profile;
  const int half_rings = kSphereRings / 2;
  for (int ring = 0; ring <= half_rings; ++ring) {
    const float theta = glm::half_pi<float>() * static_cast<float>(ring) / half_rings;
    profile.push_back({0.5f * std::sin(theta), -0.5f - 0.5f * std::cos(theta)});
  }
  for (int ring = 0; ring <= half_rings; ++ring) {
    const float theta = glm::half_pi<float>() * static_cast<float>(ring) / half_rings;
    profile.push_back({0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta)});
  }
  MeshBuilder builder;
  add_revolution(builder, profile, kRoundSegments);
  return builder.take();
}

MeshData build_cylinder() {
  MeshBuilder builder;
  add_revolution(builder, {{0.5f, -1.0f}, {0.5f, 1.0f}}, kRoundSegments);
  add_cap(builder, 0.5f, 1.0f, true, kRoundSegments);
  add_cap(builder, 0.5f, -1.0f, false, kRoundSegments);
  return builder.take();
}

MeshData build_cone() {
  MeshBuilder builder;
  add_revolution(builder, {{0.5f, -0.5f}, {0.0f, 0.5f}}, kRoundSegments);
  add_cap(builder, 0.5f, -0.5f, false, kRoundSegments);
  return builder.take();
}

// A sphere with three times the facets of "sphere": heads and eyes seen up close.
MeshData build_smooth_sphere() {
  constexpr int kRings = 12, kSegments = 20;
  std::vector<glm::vec2> profile;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / kRings;
    profile.push_back({0.5f * std::sin(theta), -0.5f * std::cos(theta)});
  }
  MeshBuilder builder;
  add_revolution(builder, profile, kSegments);
  return builder.take();
}

// One ring of a shape swept along +z: its centre at height `lift`, half-widths `rx` and `ry`.
struct LengthRing {
  float z, rx, ry, lift;
};

// A closed surface swept along +z through `rings` (back to front; rings of zero size close the
// ends as points). u runs around the z axis from the underside (the seam, out of sight) over the
// back and round again; v runs from the back end (0) to the front (1), so a skin painted for a
// body's mapping wraps it from tail to chest.
// The part of the skin a sweep wears along its length: v from `v_back` to `v_front`.
void add_lengthwise(MeshBuilder& builder, const std::vector<LengthRing>& rings, int segments,
                    float v_back = 0.0f, float v_front = 1.0f) {
  auto at = [&](int ring, int segment) {
    LengthRing r = rings[ring];
    // As for add_revolution: a ring meant to be a point is made exactly one.
    if (std::abs(r.rx) < 1e-5f && std::abs(r.ry) < 1e-5f) r.rx = r.ry = 0.0f;
    const float angle = glm::two_pi<float>() * static_cast<float>(segment) / static_cast<float>(segments);
    const glm::vec3 position{r.rx * std::sin(angle), r.lift - r.ry * std::cos(angle), r.z};
    const float along = static_cast<float>(ring) / static_cast<float>(rings.size() - 1);
    return vertex(position, {static_cast<float>(segment) / static_cast<float>(segments),
                             v_back + (v_front - v_back) * along});
  };
  for (size_t ring = 0; ring + 1 < rings.size(); ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      const int r = static_cast<int>(ring);
      // Around (from the underside towards +x) first, then forward: counter-clockwise from outside.
      builder.quad(at(r, segment), at(r, segment + 1), at(r + 1, segment + 1), at(r + 1, segment));
    }
  }
}

// How round a teardrop is at t (0 the pointed back, 1 the round front), widest at t = kWidest.
float teardrop_radius(float t) {
  constexpr float kWidest = 0.6f;
  if (t >= kWidest) {
    const float f = (t - kWidest) / (1.0f - kWidest);
    return std::sqrt(std::max(0.0f, 1.0f - f * f));
  }
  return std::pow(std::sin(glm::half_pi<float>() * t / kWidest), 0.7f);
}

constexpr int kLengthRings = 14, kLengthSegments = 16;

std::vector<LengthRing> teardrop_rings() {
  std::vector<LengthRing> rings;
  for (int i = 0; i <= kLengthRings; ++i) {
    const float t = static_cast<float>(i) / kLengthRings;
    const float r = 0.5f * teardrop_radius(t);
    rings.push_back({t - 0.5f, r, r, 0.0f});
  }
  return rings;
}

// Round at the front, pointed at the back: a bill, or anything plain.
MeshData build_teardrop() {
  MeshBuilder builder;
  add_lengthwise(builder, teardrop_rings(), kLengthSegments);
  return builder.take();
}

// A teardrop wearing the middle of the skin, where a wing lies against the body.
MeshData build_duck_wing() {
  MeshBuilder builder;
  add_lengthwise(builder, teardrop_rings(), kLengthSegments, 0.15f, 0.65f);
  return builder.take();
}

// A smooth ball swept along +z that wears the front of the skin, so the head goes on from the
// chest below it.
MeshData build_duck_head() {
  constexpr int kRings = 12;
  std::vector<LengthRing> rings;
  for (int i = 0; i <= kRings; ++i) {
    const float theta = glm::pi<float>() * static_cast<float>(i) / kRings;
    const float r = 0.5f * std::sin(theta);
    rings.push_back({-0.5f * std::cos(theta), r, r, 0.0f});
  }
  MeshBuilder builder;
  add_lengthwise(builder, rings, 20, 0.8f, 1.0f);
  return builder.take();
}

// A duck's body: a round chest at the front, the back tapering into a flattened tail that turns
// up to a point behind.
MeshData build_duck_body() {
  std::vector<LengthRing> rings;
  for (int i = 0; i <= kLengthRings; ++i) {
    const float t = static_cast<float>(i) / kLengthRings;
    const float r = 0.5f * teardrop_radius(t);
    const float flatten = 0.55f + 0.45f * glm::smoothstep(0.0f, 0.35f, t);  // the tail is flat
    const float back = std::max(0.0f, 1.0f - t / 0.4f);
    rings.push_back({t - 0.5f, r, r * flatten, 0.42f * back * back});
  }
  MeshBuilder builder;
  add_lengthwise(builder, rings, kLengthSegments);
  return builder.take();
}

MeshData build_torus() {
  constexpr int kRing = 16, kTube = 8;
  constexpr float kRingRadius = 0.5f, kTubeRadius = 0.15f;
  MeshBuilder builder;
  auto at = [&](int i, int j) {
    const float a = glm::two_pi<float>() * static_cast<float>(i) / kRing;  // around the ring
    const float b = glm::two_pi<float>() * static_cast<float>(j) / kTube;  // around the tube
    const float r = kRingRadius + kTubeRadius * std::cos(b);
    return vertex({r * std::sin(a), kTubeRadius * std::sin(b), r * std::cos(a)},
                  {static_cast<float>(i) / kRing, static_cast<float>(j) / kTube});
  };
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) builder.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return builder.take();
}

}  // namespace

MeshData build_grid_plane(int cells_x, int cells_z) {
  MeshBuilder builder;
  const float step_x = 10.0f / static_cast<float>(cells_x), step_z = 10.0f / static_cast<float>(cells_z);
  auto at = [&](int i, int k) {
    return vertex({-5.0f + step_x * static_cast<float>(i), 0.0f, -5.0f + step_z * static_cast<float>(k)},
                  {static_cast<float>(i) / static_cast<float>(cells_x),
                   static_cast<float>(k) / static_cast<float>(cells_z)});
  };
  for (int i = 0; i < cells_x; ++i)
    for (int k = 0; k < cells_z; ++k) builder.quad(at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k));
  return builder.take();
}

bool is_known_mesh(std::string_view name) { return build_mesh(name).has_value(); }

std::optional<MeshData> build_mesh(std::string_view name) {
  if (name == "box") return build_box();
  if (name == "sphere") return build_sphere();
  if (name == "cylinder") return build_cylinder();
  if (name == "cone") return build_cone();
  if (name == "plane") return build_grid_plane(10);
  if (name == "capsule") return build_capsule();
  if (name == "torus") return build_torus();
  if (name == "smooth_sphere") return build_smooth_sphere();
  if (name == "teardrop") return build_teardrop();
  if (name == "duck_body") return build_duck_body();
  if (name == "duck_head") return build_duck_head();
  if (name == "duck_wing") return build_duck_wing();
  return std::nullopt;
}

}  // namespace engine
