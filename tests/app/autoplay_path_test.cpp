// The autoplay bot's path choice on small rivers of its own: the duck swims by the same motion
// the game gives her (push along her heading, then drag), steered by the heading the path asks
// for every other physics step, and the table says what she must meet and what she must miss.
#include "app/game/autoplay_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/trigonometric.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using Kind = Footprint::Kind;

struct Swim {
  std::vector<std::string> touched;  // names of what she touched, in order
  float end_x = 0.0f;
};

// Swims from (start_x, 0) until she is past everything, steering as the path says.
Swim swim_through(const std::vector<std::pair<std::string, Footprint>>& river, float start_x) {
  const SwimModel duck;
  const PathSettings settings;
  float end_z = 0.0f;
  for (const auto& [name, thing] : river) end_z = std::max(end_z, thing.max_z + 2.0f);
  glm::vec3 p{start_x, 0.6f, 0.0f}, v{0.0f, 0.0f, 2.9f};
  float heading = 0.0f;
  std::optional<WayOn> way_on;
  std::vector<bool> met(river.size(), false);
  Swim swim;
  for (int step = 0; step < 5000 && p.z < end_z; ++step) {
    // What she still sees: a duckling that joined has left the river.
    std::vector<Footprint> ahead;
    for (size_t i = 0; i < river.size(); ++i)
      if (!met[i] || river[i].second.kind != Kind::duckling) ahead.push_back(river[i].second);
    if (step % 10 == 0) way_on.emplace(ahead, p, duck, settings);
    if (step % 2 == 0) heading = plan_heading(*way_on, ahead, p, v, heading, duck, settings);
    const float a = glm::radians(heading);
    v = (v + duck.speed * duck.step * glm::vec3(std::sin(a), 0.0f, std::cos(a))) *
        (1.0f - duck.drag * duck.step);
    p += v * duck.step;
    if (std::abs(p.x) > duck.river_half_width) {
      p.x = std::copysign(duck.river_half_width, p.x);
      v.x = 0.0f;
    }
    const float half_x = duck.half_width * std::cos(a) + duck.half_length * std::abs(std::sin(a));
    const float half_z = duck.half_length * std::cos(a) + duck.half_width * std::abs(std::sin(a));
    for (size_t i = 0; i < river.size(); ++i) {
      const Footprint& t = river[i].second;
      if (met[i] || p.x + half_x <= t.min_x || p.x - half_x >= t.max_x || p.z + half_z <= t.min_z ||
          p.z - half_z >= t.max_z)
        continue;
      met[i] = true;
      swim.touched.push_back(river[i].first);
    }
  }
  swim.end_x = p.x;
  return swim;
}

TEST(AutoplayPath, MeetsTheDucklingsAndMissesTheTraps) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Footprint>> river;
    float start_x;
    std::vector<std::string> touched;
  };
  const Case cases[] = {
      {"a log in her lane", {{"log", {Kind::lasting_trap, -0.45f, 0.45f, 6.0f, 8.6f}}}, 0.0f, {}},
      {"a log in her lane and a croc across the left half",
       {{"log", {Kind::lasting_trap, -0.45f, 0.45f, 6.0f, 8.6f}},
        {"croc", {Kind::lasting_trap, -4.6f, -0.2f, 7.0f, 7.8f}}},
       0.0f,
       {}},
      {"a wall across the river but for a gap by the right bank",
       {{"wall", {Kind::lasting_trap, -4.6f, 2.9f, 8.0f, 8.8f}}},
       -2.0f,
       {}},
      {"a duckling to the left",
       {{"duckling", {Kind::duckling, -1.72f, -0.88f, 5.6f, 6.4f}}},
       0.0f,
       {"duckling"}},
      {"a buoy straight ahead", {{"buoy", {Kind::small_trap, -0.35f, 0.35f, 5.0f, 5.7f}}}, 0.0f, {}},
      {"a duckling right behind a buoy: worth the knock",
       {{"buoy", {Kind::small_trap, 1.45f, 2.15f, 4.0f, 4.7f}},
        {"duckling", {Kind::duckling, 1.38f, 2.22f, 5.6f, 6.4f}}},
       0.0f,
       {"buoy", "duckling"}},
      {"a duckling right behind a log: not worth the run",
       {{"log", {Kind::lasting_trap, 1.35f, 2.25f, 3.0f, 5.0f}},
        {"duckling", {Kind::duckling, 1.38f, 2.22f, 5.4f, 6.2f}}},
       1.8f,
       {}},
      {"a duckling beside a log: the duckling, never the log",
       {{"log", {Kind::lasting_trap, -0.45f, 0.45f, 6.0f, 8.6f}},
        {"duckling", {Kind::duckling, 0.96f, 1.8f, 6.6f, 7.4f}}},
       0.0f,
       {"duckling"}},
  };
  for (const Case& c : cases) {
    const Swim swim = swim_through(c.river, c.start_x);
    EXPECT_EQ(swim.touched, c.touched) << c.what;
  }
}

}  // namespace
}  // namespace app
