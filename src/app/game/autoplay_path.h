// Where the autoplay bot swims, chosen as a player who reads the screen would choose it. The
// river ahead is a grid of rows across the course whose cells cost a lasting trap's certain
// loss or a small trap's knock, or reward a waiting duckling; the cheapest way on from every cell
// is worked out from the far end back. Each heading the steering could give her is then tried
// for a moment with the duck's own motion (her forward push along her heading, the body's drag),
// and the one whose short swim is clear and ends where the way on is cheapest wins.
#pragma once

#include <cstddef>
#include <glm/vec3.hpp>
#include <vector>

namespace app {

// What stands on the river, as the x and z extent of its trigger volume.
struct Footprint {
  enum class Kind { duckling, small_trap, lasting_trap } kind;
  float min_x, max_x, min_z, max_z;
};

// How the duck moves and what the bot allows itself.
struct SwimModel {
  float speed = 6.0f;        // forward velocity gained per second along her heading
  float drag = 2.0f;         // her body's drag: velocity *= 1 - drag * step after each push
  float step = 0.02f;        // the physics step, seconds
  float half_width = 0.35f;  // her box collider, half across and half along her heading
  float half_length = 0.45f;
  float max_heading = 60.0f;       // degrees either way
  float river_half_width = 4.25f;  // the banks stop her centre here
};

struct PathSettings {
  float ahead = 9.0f;         // how far up the river the grid looks
  float row_spacing = 0.25f;  // z between two rows of the grid
  float cell_width = 0.1f;    // x between two cells of a row
  float steepest = 1.0f;      // sideways units per unit forward between two rows of the way on
  float clearance = 0.25f;    // kept free around her box, in the grid and in the tried swims
  float heading_step = 5.0f;  // degrees between two headings tried
  float trial = 0.7f;         // seconds each heading is tried for
};

// The cheapest way on from every cell of the grid ahead of `position`. What it costs to build
// grows with the grid, so a caller may keep one for a few frames while she swims into it.
class WayOn {
 public:
  WayOn(const std::vector<Footprint>& ahead, glm::vec3 position, const SwimModel& duck,
        const PathSettings& settings = {});
  // The cost of the way on from (x, z); beyond the grid nothing is known and nothing costs.
  float from(float x, float z) const;

 private:
  size_t index(int r, int c) const { return static_cast<size_t>(r) * cells_ + c; }
  float x_of(int c) const { return -half_ + static_cast<float>(c) * s_.cell_width; }
  float z_of(int r) const { return origin_z_ + static_cast<float>(r) * s_.row_spacing; }
  int cell_of(float x) const;
  int row_of(float z) const;

  PathSettings s_;
  float origin_z_, half_;
  int rows_ = 0, cells_ = 0;
  std::vector<float> best_;
};

// The heading (degrees) to steer now, from her position and velocity, what lies ahead and the
// way on beyond it.
float plan_heading(const WayOn& way_on, const std::vector<Footprint>& ahead, glm::vec3 position,
                   glm::vec3 velocity, float current_heading, const SwimModel& duck,
                   const PathSettings& settings = {});

}  // namespace app
