// Is there a way through a course? A search over what a player's steering can do: every tenth
// of a second the heading may turn by at most what a thumb dragging at a steady speed turns it,
// within the steering's limit, and between those moments the duck moves as the physics moves
// her (push along her heading, then drag, then the step; the banks stop her sideways). A way is
// found when she passes the last lasting trap without touching one. States are merged by
// position across the river and heading, keeping the one furthest along, so a found way is a
// real one, while a way that needs a rare speed the merge dropped may be missed.
#pragma once

#include <glm/vec3.hpp>
#include <vector>

namespace game_test {

struct Box2 {
  float min_x, max_x, min_z, max_z;
};

struct Swimmer {
  float speed = 6.0f;  // forward velocity gained per second along her heading
  float drag = 2.0f;
  float step = 0.02f;
  float half_width = 0.35f, half_length = 0.45f;  // her box collider
  float centre_limit = 4.25f;                     // the banks stop her centre here
  float max_heading = 75.0f;                      // degrees either way
  float turn_rate = 225.0f;                       // degrees per second at most
};

// True when a duck starting at `start` with `velocity` can pass every lasting trap.
bool has_way_through(const std::vector<Box2>& lasting_traps, glm::vec3 start, glm::vec3 velocity,
                     const Swimmer& duck);

}  // namespace game_test
