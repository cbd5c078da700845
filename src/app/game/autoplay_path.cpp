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
constexpr size_t kLanes = 4;  // headings whose trial swims are stepped side by side

// What one plan works on: the things near her, and each heading's trial swim.
struct PlanScratch {
  std::vector<Footprint> near;
  std::vector<char> met;
  std::vector<size_t> crossed;
  std::vector<float> sin_of, cos_of, push_x, push_z, px, pz, vx, vz, low_x, high_x, low_z, high_z;
  std::vector<float> swim_x, swim_z;  // by step, then heading
};

bool overlaps(const Footprint& thing, float x, float z, float half_x, float half_z) {
  return x + half_x > thing.min_x && x - half_x < thing.max_x && z + half_z > thing.min_z &&
         z - half_z < thing.max_z;
}

// Steps each heading's trial swim as the physics steps her: push along the heading, then drag,
// then move; the bank stops her sideways. The headings go side by side, kLanes at a time, with
// the same sums for each as when stepped alone (so the processor can take a few at once).
void step_swims(int steps, size_t lanes, float keep, float step, float bank, const float* __restrict push_x,
                const float* __restrict push_z, float* __restrict px, float* __restrict pz,
                float* __restrict vx, float* __restrict vz, float* __restrict low_x, float* __restrict high_x,
                float* __restrict low_z, float* __restrict high_z, float* __restrict swim_x,
                float* __restrict swim_z) {
  for (int k = 1; k <= steps; ++k) {
    const size_t row = static_cast<size_t>(k) * lanes;
    for (size_t first = 0; first < lanes; first += kLanes) {
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const size_t h = first + lane;
        float vx_h = (vx[h] + push_x[h]) * keep;
        const float vz_h = (vz[h] + push_z[h]) * keep;
        float x = px[h] + vx_h * step;
        const float z = pz[h] + vz_h * step;
        const bool at_bank = std::abs(x) > bank;
        x = at_bank ? std::copysign(bank, x) : x;
        vx_h = at_bank ? 0.0f : vx_h;
        vx[h] = vx_h, vz[h] = vz_h, px[h] = x, pz[h] = z;
        swim_x[row + h] = x, swim_z[row + h] = z;
        low_x[h] = std::min(low_x[h], x), high_x[h] = std::max(high_x[h], x);
        low_z[h] = std::min(low_z[h], z), high_z[h] = std::max(high_z[h], z);
      }
    }
  }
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
      const int first = std::max(0, cell_of(mid_x - kDucklingReach) - 1);
      const int last = std::min(cells_ - 1, cell_of(mid_x + kDucklingReach) + 1);
      for (int c = first; c <= last; ++c)
        if (std::abs(x_of(c) - mid_x) <= kDucklingReach) cost[index(r, c)] -= kDucklingReward;
      continue;
    }
    const float per_row = thing.kind == Footprint::Kind::lasting_trap ? kLastingCost : kSmallCost;
    const int first_row = std::max(0, row_of(thing.min_z - half_z));
    const int last_row = std::min(rows_ - 1, row_of(thing.max_z + half_z));
    const int first = std::max(0, cell_of(thing.min_x - half_x) - 1);
    const int last = std::min(cells_ - 1, cell_of(thing.max_x + half_x) + 1);
    for (int r = first_row; r <= last_row; ++r)
      for (int c = first; c <= last; ++c)
        if (overlaps(thing, x_of(c), z_of(r), half_x, half_z)) cost[index(r, c)] += per_row;
  }

  best_.assign(cost.size(), kUnreachable);
  for (int c = 0; c < cells_; ++c) best_[index(rows_ - 1, c)] = cost[index(rows_ - 1, c)];
  const int reach = std::max(1, static_cast<int>(s.steepest * s.row_spacing / s.cell_width));
  std::vector<float> aside(static_cast<size_t>(reach) + 1);  // the cost of moving d cells aside
  for (int r = rows_ - 2; r >= 0; --r) {
    const float per_cell =
        kSidewaysCost * s.cell_width * (1.0f + kLaterSideways * static_cast<float>(r) / rows_);
    for (int d = 0; d <= reach; ++d) aside[d] = per_cell * static_cast<float>(d);
    const float* next = &best_[index(r + 1, 0)];
    const float* here_cost = &cost[index(r, 0)];
    float* here = &best_[index(r, 0)];
    // The cheapest of the cells within reach in the row beyond, one offset at a time over the
    // whole row (straight on, then d cells to either side).
    std::copy(next, next + cells_, here);
    for (int d = 1; d <= reach && d < cells_; ++d) {
      const float side = aside[d];
      for (int c = 0; c + d < cells_; ++c) here[c] = std::min(here[c], next[c + d] + side);
      for (int c = d; c < cells_; ++c) here[c] = std::min(here[c], next[c - d] + side);
    }
    for (int c = 0; c < cells_; ++c) here[c] += here_cost[c];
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
  // The bot plans every few frames: its working lists are kept from one plan to the next.
  thread_local PlanScratch scratch;
  std::vector<Footprint>& near = scratch.near;
  near.clear();
  for (const Footprint& thing : ahead)
    if (thing.min_z < position.z + trial_reach && thing.max_z > position.z - trial_reach &&
        thing.min_x < position.x + trial_reach && thing.max_x > position.x - trial_reach)
      near.push_back(thing);
  std::vector<char>& met = scratch.met;
  met.assign(near.size(), 0);
  std::vector<size_t>& crossed = scratch.crossed;  // what a trial's swim can reach, in `near`'s order

  // Every heading's swim first, all of them side by side a step at a time (the same sums per
  // heading as one after the other, but the processor runs the headings' steps together).
  const int headings = static_cast<int>(std::floor(duck.max_heading / s.heading_step));
  const int count = 2 * headings + 1;
  std::vector<float>& sin_of = scratch.sin_of;
  std::vector<float>& cos_of = scratch.cos_of;
  std::vector<float>& push_x = scratch.push_x;
  std::vector<float>& push_z = scratch.push_z;
  std::vector<float>& px = scratch.px;
  std::vector<float>& pz = scratch.pz;
  std::vector<float>& vx = scratch.vx;
  std::vector<float>& vz = scratch.vz;
  std::vector<float>& low_x = scratch.low_x;
  std::vector<float>& high_x = scratch.high_x;
  std::vector<float>& low_z = scratch.low_z;
  std::vector<float>& high_z = scratch.high_z;
  std::vector<float>& swim_x = scratch.swim_x;  // by step, then heading
  std::vector<float>& swim_z = scratch.swim_z;
  const size_t n = (static_cast<size_t>(count) + kLanes - 1) / kLanes * kLanes;  // spare lanes swim nowhere
  sin_of.assign(n, 0.0f), cos_of.assign(n, 0.0f), push_x.assign(n, 0.0f), push_z.assign(n, 0.0f);
  px.assign(n, position.x), pz.assign(n, position.z), vx.assign(n, velocity.x), vz.assign(n, velocity.z);
  low_x = px, high_x = px, low_z = pz, high_z = pz;
  swim_x.resize(static_cast<size_t>(trial_steps + 1) * n), swim_z.resize(swim_x.size());
  for (int h = 0; h < count; ++h) {
    const float angle = glm::radians(static_cast<float>(h - headings) * s.heading_step);
    sin_of[h] = std::sin(angle), cos_of[h] = std::cos(angle);
    push_x[h] = push * sin_of[h], push_z[h] = push * cos_of[h];
  }
  step_swims(trial_steps, n, keep, duck.step, duck.river_half_width, push_x.data(), push_z.data(), px.data(),
             pz.data(), vx.data(), vz.data(), low_x.data(), high_x.data(), low_z.data(), high_z.data(),
             swim_x.data(), swim_z.data());

  float chosen = current_heading;
  float cheapest = kUnreachable;
  for (int h = 0; h < count; ++h) {
    const float heading = static_cast<float>(h - headings) * s.heading_step;
    const float sin_a = sin_of[h], cos_a = cos_of[h];
    // Her box turned by the heading, as an upright box around it; and with the clearance.
    const float touch_x = duck.half_width * cos_a + duck.half_length * std::abs(sin_a);
    const float touch_z = duck.half_length * cos_a + duck.half_width * std::abs(sin_a);
    const float half_x = touch_x + s.clearance, half_z = touch_z + s.clearance;

    // Only what lies within her reach of the swim's span is looked at, step by step.
    const float reach_x = std::max(half_x, kDucklingReach);
    crossed.clear();
    for (size_t j = 0; j < near.size(); ++j)
      if (near[j].max_x >= low_x[h] - reach_x && near[j].min_x <= high_x[h] + reach_x &&
          near[j].max_z >= low_z[h] - half_z && near[j].min_z <= high_z[h] + half_z)
        crossed.push_back(j);

    float cost = kTurnCost * std::abs(heading - current_heading);
    std::fill(met.begin(), met.end(), 0);
    bool lost = false;
    int k = 1;
    glm::vec3 p = position;
    for (; k <= trial_steps && !lost && !crossed.empty(); ++k) {
      p.x = swim_x[static_cast<size_t>(k) * n + h], p.z = swim_z[static_cast<size_t>(k) * n + h];
      for (size_t j : crossed) {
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
    // Where the trial ends: the step it was lost at, or its last.
    const size_t end = static_cast<size_t>(lost ? k - 1 : trial_steps) * n + h;
    cost += way_on.from(swim_x[end], swim_z[end]);
    if (cost < cheapest) {
      cheapest = cost;
      chosen = heading;
    }
  }
  return chosen;
}

}  // namespace app
