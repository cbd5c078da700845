// A small course for the course and gameplay tests: the unit-test services, the mother duck, a
// hub object whose game manager stays disabled, and a spawner with the course builder's templates
// (a five-marker trap slot, a duckling, two small and two lasting river traps and one of each for
// the street, a five-marker river segment with five scenery pieces, and a bank).
#pragma once

#include <cstdint>
#include <string>

#include "course/spawner.h"
#include "game/gamemanager.h"
#include "support/game/course_builder.h"
#include "support/game/fake_services.h"

namespace game_test {

struct CourseScene : FakeServiceScene, CourseWorld {
  explicit CourseScene(uint64_t seed = 1, const CourseShape& course_shape = {});

  CourseShape shape;

  game::gamemanager& manager() const;
  game::spawner& course() const;

  // Gives the river template `markers` markers and `pieces` scenery templates.
  void set_river_template(int markers, int pieces);
  // Lays out a course and runs one frame so the slots and segments start.
  void lay_out(int32_t trap_slots, const std::string& level = "river");
};

}  // namespace game_test
