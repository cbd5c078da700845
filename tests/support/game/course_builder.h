// The game's course built in code, for the game tests and the course benchmark: the templates a
// spawner copies (a five-marker trap slot, a duckling, small and lasting traps for each course
// kind, a river segment with its markers and scenery pieces, a bank segment) and the objects a
// layout needs besides them (the mother duck, the hub's object, the spawner). Callers differ only
// in the numbers of CourseShape; the names of the templates are the same for all.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/core/object_ref.h"
#include "engine/core/scene.h"

namespace game_test {

// The trap slot's marker x across the course with the default spacing (2 units, centred).
inline const float kMarkerX[5] = {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f};

// Mesh parts under each template's root, for a course that costs what the game's does (the
// benchmark); none by default.
struct CourseLooks {
  int duckling = 0;
  int small_trap = 0;
  int lasting_trap = 0;
  int river = 0;
  int scenery = 0;
  int bank = 0;
};

// The numbers of a course built in code. The defaults are the course tests' course; the hub
// scene and the course benchmark change a few (see HubScene::course_shape and the benchmark).
struct CourseShape {
  // Markers "marker0".. sit at spacing * (k - 2) across the course: the trap slot has five.
  float slot_marker_spacing = 2.0f;
  int river_markers = 5;
  float river_marker_spacing = 2.0f;
  int bank_markers = 5;  // with markers the bank also lists one tree, "bank_tree"; 0: neither
  // Templates per list: "scenery0".., "small0".., "lasting0".., "street_small0".., "street_lasting0"..
  int scenery_pieces = 5;
  int small_traps_river = 2;
  int lasting_traps_river = 2;
  int small_traps_street = 1;
  int lasting_traps_street = 1;
  bool street_uses_river_traps = false;  // the street lists are the river's (no street templates)
  // The duckling's followDistance and objectgap.
  int32_t follow_distance = 3;
  float objectgap = 0.3f;
  // The spawner's environment_dense_river and environment_dense_banks.
  int32_t river_segments = 4;
  int32_t bank_segments = 3;
  glm::vec3 mother_start{0.0f, 0.616f, -10.54f};  // where a run starts
  CourseLooks looks;
};

// The templates, by the spawner field or list they fill.
struct CourseTemplates {
  engine::ObjectRef slot_template;               // "trapslot": trapattached with its markers and lists
  engine::ObjectRef duckling_template;           // "duckling": sphere trigger, littleduckattached
  std::vector<engine::ObjectRef> small_traps;    // river: box trigger, smalltrapattached
  std::vector<engine::ObjectRef> lasting_traps;  // river: box trigger, lastedtrapsattached
  std::vector<engine::ObjectRef> small_traps_street;
  std::vector<engine::ObjectRef> lasting_traps_street;
  engine::ObjectRef river_template;        // "river": environment_prefab_river
  engine::ObjectRef bank_template;         // "bank": environment_bank_prefab
  std::vector<engine::ObjectRef> scenery;  // the river segment's pieces, in list order
};

// The templates with the objects of a layout, made in this order: the mother duck (box collider,
// rigid body, driver disabled), the hub's object (a game manager that stays disabled: its fields
// are read, its start never runs), the templates, the spawner.
struct CourseWorld : CourseTemplates {
  engine::ObjectRef mother;
  engine::ObjectRef hub;
  engine::ObjectRef spawner_object;
};

CourseTemplates build_course_templates(engine::Scene& scene, const CourseShape& shape);
// A spawner object named "Spawner" laying out these templates for the hub's object `hub`.
engine::ObjectRef add_spawner(engine::Scene& scene, const CourseTemplates& templates, engine::ObjectRef hub,
                              const CourseShape& shape);
CourseWorld build_course_world(engine::Scene& scene, const CourseShape& shape);

// Gives the river template `markers` markers and `pieces` scenery templates, replacing its old
// ones; `templates.scenery` lists the new pieces.
void set_river_template(engine::Scene& scene, CourseTemplates& templates, int markers, int pieces,
                        float spacing = 2.0f, int parts_per_piece = 0);

// A template carrying only a trigger volume: a sphere or a box.
engine::ObjectRef make_trigger_template(engine::Scene& scene, const std::string& name, bool sphere);

}  // namespace game_test
