// The bot's path over the river ahead, in two parts.
//
// The way on: a cost grid (rows along z, cells across x) searched from the far row back to the
// duck, so each cell knows the cheapest way on from it when the path may move `steepest`
// sideways per unit forward. Moving aside costs more the further up the grid it happens (nine
// times as much at the far row), so a way round is taken early, while she still has the room.
//
// The heading: the grid knows nothing of her inertia (she drifts on after a turn and moves aside
// slowly from a straight course), so each heading is tried for `trial` seconds with her own
// motion, stepped as the physics steps her: push along the heading, then drag, then move. A
// swim that touches a lasting trap is ruled out (the sooner the touch, the worse), one that
// passes one within the clearance is taken only when nothing better is left; among the rest the
// cheapest end cell of the way on wins, less the ducklings and plus the knocks met on the way.
#include "app/game/autoplay_path.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <limits>

namespace app {
namespace {

constexpr float kLastingCost = 100000.0f;   // per row in the trap: certain loss
constexpr float kCloseShaveCost = 5000.0f;  // a lasting trap passed within the clearance
constexpr float kSmallCost = 12.0f;         // per row in the trap: a knock
constexpr float kDucklingReward = 150.0f;   // once, at the row through her middle
constexpr float kDucklingReach = 0.55f;     // x within which the duck surely touches her
constexpr float kSidewaysCost = 1.5f;       // per unit of sideways move: swim straight when it costs nothing
constexpr float kLaterSideways = 8.0f;      // how much dearer moving aside is at the far row
constexpr float kTurnCost = 0.02f;          // per degree of change: no dithering between equal headings
constexpr float kUnreachable = std::numeric_limits<float>::infinity();

bool overlaps(const Footprint& thing, float x, float z, float half_x, float half_z) {
  return x + half_x > thing.min_x && x - half_x < thing.max_x && z + half_z > thing.min_z &&
         z - half_z < thing.max_z;
}

}  // namespace

WayOn::WayOn(const std::vector<Footprint>& ahead, glm::vec3 position, const SwimModel& duck,
             const PathSettings& s)
    : s_(s), origin_z_(position.z), half_(duck.river_half_width) {
  rows_ = std::max(2, static_cast<int>(s.ahead / s.row_spacing) + 1);
  cells_ = static_cast<int>(2.0f * half_ / s.cell_width) + 1;
  std::vector<float> cost(static_cast<size_t>(rows_) * cells_, 0.0f);
  const float half_x = duck.half_width + s.clearance, half_z = duck.half_length + s.clearance;
  for (const Footprint& thing : ahead) {
    if (thing.kind == Footprint::Kind::duckling) {
      const float mid_x = 0.5f * (thing.min_x + thing.max_x), mid_z = 0.5f * (thing.min_z + thing.max_z);
      const int r = row_of(mid_z);
      if (r < 0 || r >= rows_) continue;
      for (int c = std::max(0, cell_of(mid_x - kDucklingReach) - 1);
           c <= std::min(cells_ - 1, cell_of(mid_x + kDucklingReach) + 1); ++c)
        if (std::abs(x_of(c) - mid_x) <= kDucklingReach) cost[index(r, c)] -= kDucklingReward;
      continue;
    }
    const float per_row = thing.kind == Footprint::Kind::lasting_trap ? kLastingCost : kSmallCost;
    for (int r = std::max(0, row_of(thing.min_z - half_z));
         r <= std::min(rows_ - 1, row_of(thing.max_z + half_z)); ++r)
      for (int c = std::max(0, cell_of(thing.min_x - half_x) - 1);
           c <= std::min(cells_ - 1, cell_of(thing.max_x + half_x) + 1); ++c)
        if (overlaps(thing, x_of(c), z_of(r), half_x, half_z)) cost[index(r, c)] += per_row;
  }

  best_.assign(cost.size(), kUnreachable);
  for (int c = 0; c < cells_; ++c) best_[index(rows_ - 1, c)] = cost[index(rows_ - 1, c)];
  const int reach = std::max(1, static_cast<int>(s.steepest * s.row_spacing / s.cell_width));
  for (int r = rows_ - 2; r >= 0; --r) {
    const float per_cell =
        kSidewaysCost * s.cell_width * (1.0f + kLaterSideways * static_cast<float>(r) / rows_);
    for (int c = 0; c < cells_; ++c) {
      float cheapest = kUnreachable;
      for (int n = std::max(0, c - reach); n <= std::min(cells_ - 1, c + reach); ++n)
        cheapest =
            std::min(cheapest, best_[index(r + 1, n)] + per_cell * static_cast<float>(std::abs(n - c)));
      best_[index(r, c)] = cost[index(r, c)] + cheapest;
    }
  }
}

int WayOn::cell_of(float x) const {
  return std::clamp(static_cast<int>(std::lround((x + half_) / s_.cell_width)), 0, cells_ - 1);
}

int WayOn::row_of(float z) const { return static_cast<int>(std::lround((z - origin_z_) / s_.row_spacing)); }

float WayOn::from(float x, float z) const {
  const int r = row_of(z);
  if (r >= rows_) return 0.0f;
  return best_[index(std::max(r, 0), cell_of(x))];
}

float plan_heading(const WayOn& way_on, const std::vector<Footprint>& ahead, glm::vec3 position,
                   glm::vec3 velocity, float current_heading, const SwimModel& duck, const PathSettings& s) {
  const int trial_steps = std::max(1, static_cast<int>(s.trial / duck.step));
  const float push = duck.speed * duck.step;
  const float keep = std::max(0.0f, 1.0f - duck.drag * duck.step);

  // Only what she can meet during a trial, at any heading.
  const float trial_reach =
      std::max(glm::length(velocity), duck.speed / std::max(duck.drag, 1e-3f)) * s.trial + duck.half_length +
      s.clearance;
  std::vector<Footprint> near;
  for (const Footprint& thing : ahead)
    if (thing.min_z < position.z + trial_reach && thing.max_z > position.z - trial_reach &&
        thing.min_x < position.x + trial_reach && thing.max_x > position.x - trial_reach)
      near.push_back(thing);
  std::vector<char> met(near.size());

  float chosen = current_heading;
  float cheapest = kUnreachable;
  const int headings = static_cast<int>(std::floor(duck.max_heading / s.heading_step));
  for (int i = -headings; i <= headings; ++i) {
    const float heading = static_cast<float>(i) * s.heading_step;
    const float angle = glm::radians(heading);
    const float sin_a = std::sin(angle), cos_a = std::cos(angle);
    // Her box turned by the heading, as an upright box around it; and with the clearance.
    const float touch_x = duck.half_width * cos_a + duck.half_length * std::abs(sin_a);
    const float touch_z = duck.half_length * cos_a + duck.half_width * std::abs(sin_a);
    const float half_x = touch_x + s.clearance, half_z = touch_z + s.clearance;

    glm::vec3 p = position, v = velocity;
    float cost = kTurnCost * std::abs(heading - current_heading);
    std::fill(met.begin(), met.end(), 0);
    bool lost = false;
    for (int k = 1; k <= trial_steps && !lost; ++k) {
      v = (v + push * glm::vec3(sin_a, 0.0f, cos_a)) * keep;
      p += v * duck.step;
      if (std::abs(p.x) > duck.river_half_width) {  // the bank stops her sideways
        p.x = std::copysign(duck.river_half_width, p.x);
        v.x = 0.0f;
      }
      for (size_t j = 0; j < near.size(); ++j) {
        const Footprint& thing = near[j];
        if (met[j] && thing.kind != Footprint::Kind::lasting_trap) continue;
        if (thing.kind == Footprint::Kind::duckling) {
          const float mid_x = 0.5f * (thing.min_x + thing.max_x), mid_z = 0.5f * (thing.min_z + thing.max_z);
          if (std::abs(p.x - mid_x) <= kDucklingReach && std::abs(p.z - mid_z) <= half_z) {
            met[j] = 1;
            cost -= kDucklingReward;
          }
        } else if (thing.kind == Footprint::Kind::small_trap) {
          if (overlaps(thing, p.x, p.z, half_x, half_z)) {
            met[j] = 1;
            cost += kSmallCost;
          }
        } else if (overlaps(thing, p.x, p.z, touch_x, touch_z)) {
          cost += kLastingCost * (1.0f + static_cast<float>(trial_steps - k) / trial_steps);
          lost = true;
        } else if (!met[j] && overlaps(thing, p.x, p.z, half_x, half_z)) {
          met[j] = 1;  // a close shave: taken only when every other way touches something
          cost += kCloseShaveCost;
        }
      }
    }
    cost += way_on.from(p.x, p.z);
    if (cost < cheapest) {
      cheapest = cost;
      chosen = heading;
    }
  }
  return chosen;
}

}  // namespace app
