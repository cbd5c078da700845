// A small course built in code for the course and gameplay tests: a hub object whose game manager
// stays disabled (its fields are read, its start never runs), a mother duck with her rigid body and
// box collider, and a spawner whose templates are a five-marker trap slot, a duckling, two small
// and two lasting traps per course kind, a five-marker river segment with its scenery and a bank.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "platform/haptics/fake_haptics.h"

namespace game {

namespace course_test {

// The markers' x across the course, as the slot and river templates place them.
inline const float kMarkerX[5] = {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f};

struct CourseFixture {
  explicit CourseFixture(uint64_t seed = 1);

  engine::Scene scene;
  platform::FakeHaptics haptics;

  engine::ObjectRef hub;
  engine::ObjectRef mother;
  engine::ObjectRef spawner_object;

  engine::ObjectRef slot_template;
  engine::ObjectRef duckling_template;
  std::vector<engine::ObjectRef> small_traps;    // river
  std::vector<engine::ObjectRef> lasting_traps;  // river
  std::vector<engine::ObjectRef> small_traps_street;
  std::vector<engine::ObjectRef> lasting_traps_street;
  engine::ObjectRef river_template;
  engine::ObjectRef bank_template;
  std::vector<engine::ObjectRef> scenery;  // river scenery templates "scenery0".. in list order

  gamemanager& manager() const;
  spawner& course() const;

  // Gives the river template `markers` markers and `pieces` scenery templates (defaults 5 and 5).
  void set_river_template(int markers, int pieces);
  // Lays out a course and runs one frame so the slots and segments start.
  void lay_out(int32_t trap_slots, const std::string& level = "river");
};

// A template carrying only a trigger volume: a sphere or a box.
engine::ObjectRef make_trigger_template(engine::Scene& scene, const std::string& name, bool sphere);

}  // namespace course_test

}  // namespace game
