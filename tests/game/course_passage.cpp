// The way-through search: a breadth-first sweep in steps of a tenth of a second.
#include "course_passage.h"

#include <algorithm>
#include <cmath>

namespace game_test {

namespace {

// Decides whether a steered duck can get past all the given traps. Each round takes every
// surviving state, tries the headings within reach of its last one, and swims each for one
// decision time with push and drag. Paths that touch a trap are dropped, and the rest are merged
// by position across the river and heading, which bounds the work per round. The first state
// beyond the last trap answers true; running out of states or rounds answers false.
constexpr float kDecision = 0.1f;     // seconds between two turns of the thumb
constexpr float kHeadingStep = 7.5f;  // degrees between two headings tried
constexpr float kCell = 0.1f;         // position across the river, for merging states

struct State {
  float x, z, vx, vz;
  int heading;  // in steps of kHeadingStep
};

// The comparisons are strict, so boxes that merely share an edge do not touch.
bool touches(const std::vector<Box2>& traps, float x, float z, float half_x, float half_z) {
  for (const Box2& t : traps)
    if (x + half_x > t.min_x && x - half_x < t.max_x && z + half_z > t.min_z && z - half_z < t.max_z)
      return true;
  return false;
}

}  // namespace

bool has_way_through(const std::vector<Box2>& lasting_traps, glm::vec3 start, glm::vec3 velocity,
                     const Swimmer& duck) {
  float end_z = start.z;
  for (const Box2& t : lasting_traps) end_z = std::max(end_z, t.max_z + duck.half_length + 0.1f);
  const int max_step = static_cast<int>(std::floor(duck.max_heading / kHeadingStep));
  // Rounded down but at least one step: 200 degrees per second gives 20 per decision, so two steps
  // of 7.5.
  const int turn_steps = std::max(1, static_cast<int>(std::floor(duck.turn_rate * kDecision / kHeadingStep)));
  const int substeps = std::max(1, static_cast<int>(std::lround(kDecision / duck.step)));
  // The clamp at zero stops a large drag from reversing her velocity.
  const float push = duck.speed * duck.step, keep = std::max(0.0f, 1.0f - duck.drag * duck.step);

  // Each heading's direction and her box turned by it, as an upright box around it.
  struct Turned {
    float sin_a, cos_a, half_x, half_z;
  };
  std::vector<Turned> turned;
  // Filled from -max_step upwards, so heading h sits at index h + max_step.
  for (int h = -max_step; h <= max_step; ++h) {
    const float angle = static_cast<float>(h) * kHeadingStep * 3.14159265f / 180.0f;
    const float sin_a = std::sin(angle), cos_a = std::cos(angle);
    turned.push_back({sin_a, cos_a, duck.half_width * cos_a + duck.half_length * std::abs(sin_a),
                      duck.half_length * cos_a + duck.half_width * std::abs(sin_a)});
  }
  const int headings = 2 * max_step + 1;
  const int cells = static_cast<int>(std::ceil(2.0f * duck.centre_limit / kCell)) + 1;
  std::vector<State> merged(static_cast<size_t>(cells) * headings);
  std::vector<char> taken(merged.size());

  std::vector<State> states{{start.x, start.z, velocity.x, velocity.z, 0}};
  std::vector<Box2> near;
  for (int round = 0; round < 3000 && !states.empty(); ++round) {  // 5 minutes of swimming
    float low = states.front().z, high = low;
    for (const State& s : states) low = std::min(low, s.z), high = std::max(high, s.z);
    // The margin of 2 must exceed a round's travel plus her turned half length, or a trap within
    // reach would be left out.
    near.clear();
    for (const Box2& t : lasting_traps)
      if (t.max_z > low - 2.0f && t.min_z < high + 2.0f) near.push_back(t);

    std::fill(taken.begin(), taken.end(), 0);
    for (const State& s : states) {
      for (int heading = std::max(-max_step, s.heading - turn_steps);
           heading <= std::min(max_step, s.heading + turn_steps); ++heading) {
        const Turned& t = turned[static_cast<size_t>(heading + max_step)];
        State n{s.x, s.z, s.vx, s.vz, heading};
        bool hit = false;
        for (int i = 0; i < substeps && !hit; ++i) {
          n.vx = (n.vx + push * t.sin_a) * keep;
          n.vz = (n.vz + push * t.cos_a) * keep;
          n.x += n.vx * duck.step;
          n.z += n.vz * duck.step;
          // A bank is no hit: she is held at the limit, loses her sideways speed and swims on.
          if (std::abs(n.x) > duck.centre_limit) {
            n.x = std::copysign(duck.centre_limit, n.x);
            n.vx = 0.0f;
          }
          hit = touches(near, n.x, n.z, t.half_x, t.half_z);
        }
        if (hit) continue;
        if (n.z >= end_z) return true;
        const int cell =
            std::clamp(static_cast<int>(std::lround((n.x + duck.centre_limit) / kCell)), 0, cells - 1);
        const size_t slot = static_cast<size_t>(cell) * headings + static_cast<size_t>(heading + max_step);
        // Of states sharing a cell and heading, the one furthest along survives, with its own
        // velocity.
        if (!taken[slot] || merged[slot].z < n.z) {
          merged[slot] = n;
          taken[slot] = 1;
        }
      }
    }
    states.clear();
    for (size_t slot = 0; slot < merged.size(); ++slot)
      if (taken[slot]) states.push_back(merged[slot]);
  }
  return false;
}

}  // namespace game_test
