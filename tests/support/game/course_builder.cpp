// Building the course's templates and objects in code (see course_builder.h).
#include "support/game/course_builder.h"

#include "course/environment_bank_prefab.h"
#include "course/environment_prefab_river.h"
#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "game/gamemanager.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/trapattached.h"

namespace game_test {

using engine::ObjectRef;

namespace {

// A template named `name` with `parts` mesh children under its root (none: a bare root).
ObjectRef model(engine::Scene& scene, const std::string& name, int parts) {
  ObjectRef root = scene.create_template(name);
  for (int i = 0; i < parts; ++i) {
    ObjectRef part = scene.create_template(name + "_part" + std::to_string(i), root);
    // Parts step by 0.1 in x and 0.2 in y and alternate box, sphere: parts = 3 gives a box at the
    // origin, a sphere at (0.1, 0.2, 0) and a box at (0.2, 0.4, 0). With parts = 0 the loop is
    // skipped.
    part->transform().set_local_position({0.1f * i, 0.2f * i, 0.0f});
    part->add_component<engine::MeshRenderer>().mesh = i % 2 ? "sphere" : "box";
  }
  return root;
}

// Markers "marker0".. under `parent`, evenly spaced across the course and centred on the third.
std::vector<ObjectRef> add_markers(engine::Scene& scene, ObjectRef parent, int count, float spacing) {
  std::vector<ObjectRef> markers;
  for (int k = 0; k < count; ++k) {
    ObjectRef marker = scene.create_template("marker" + std::to_string(k), parent);
    // The 2 is fixed, not count / 2, so only five markers come out symmetric: with spacing 2 they
    // sit at -4, -2, 0, 2, 4, while a count of three gives -4, -2, 0.
    marker->transform().set_local_position({spacing * static_cast<float>(k - 2), 0.0f, 0.0f});
    markers.push_back(marker);
  }
  return markers;
}

// The lists differ only in the Trap component, the name prefix and the mesh parts. List order is
// index order, so entry i is the template named prefix + i, and a count of 0 gives an empty list.
template <class Trap>
std::vector<ObjectRef> make_traps(engine::Scene& scene, const std::string& prefix, int count, int parts) {
  std::vector<ObjectRef> traps;
  for (int i = 0; i < count; ++i) {
    ObjectRef trap = model(scene, prefix + std::to_string(i), parts);
    trap->add_component<engine::BoxCollider>().is_trigger = true;
    trap->add_component<Trap>();
    traps.push_back(trap);
  }
  return traps;
}

}  // namespace

ObjectRef make_trigger_template(engine::Scene& scene, const std::string& name, bool sphere) {
  ObjectRef object = scene.create_template(name);
  // The two add_component calls return unrelated reference types, so one branch is cast to the
  // base pointer to give the conditional a common type; the box pointer then converts by itself.
  engine::Collider* trigger =
      sphere ? static_cast<engine::Collider*>(&object->add_component<engine::SphereCollider>())
             : &object->add_component<engine::BoxCollider>();
  trigger->is_trigger = true;
  return object;
}

// The river template must already carry environment_prefab_river, because the looked-up pointer is
// used unchecked. It serves both the first fill from build_course_templates, when there are no old
// markers, and later changes to the counts.
void set_river_template(engine::Scene& scene, CourseTemplates& templates, int markers, int pieces,
                        float spacing, int parts_per_piece) {
  auto* river = templates.river_template->get_component<game::environment_prefab_river>();
  // The old markers are children of the river template under the same names as the new ones.
  // Dropping only their references would leave them there beside the replacements, so they are
  // destroyed before the list is overwritten.
  for (ObjectRef& old : river->positions) scene.destroy_immediately(old);
  river->positions = add_markers(scene, templates.river_template, markers, spacing);
  templates.scenery.clear();
  for (int i = 0; i < pieces; ++i)
    templates.scenery.push_back(model(scene, "scenery" + std::to_string(i), parts_per_piece));
  // Component and templates hold the same pieces in the same order, so an index into one is valid
  // in the other.
  river->environmentcomponents_river = templates.scenery;
}

// Order matters here: the slot takes copies of the trap lists and a reference to the duckling, so
// those templates are built first. A trap added to t.small_traps after the slot is filled would
// not reach the slot's own list.
CourseTemplates build_course_templates(engine::Scene& scene, const CourseShape& shape) {
  const CourseLooks& looks = shape.looks;
  CourseTemplates t;

  t.duckling_template = model(scene, "duckling", looks.duckling);
  t.duckling_template->add_component<engine::SphereCollider>().is_trigger = true;
  auto& little = t.duckling_template->add_component<game::littleduckattached>();
  little.followDistance = shape.follow_distance;
  little.objectgap = shape.objectgap;

  t.small_traps =
      make_traps<game::smalltrapattached>(scene, "small", shape.small_traps_river, looks.small_trap);
  t.lasting_traps =
      make_traps<game::lastedtrapsattached>(scene, "lasting", shape.lasting_traps_river, looks.lasting_trap);
  // Sharing puts the same template objects in both pairs of lists, so the street counts of the
  // shape are ignored: with the defaults the street then gets two small traps, not one, and
  // changing a river trap template changes the street's too.
  if (shape.street_uses_river_traps) {
    t.small_traps_street = t.small_traps;
    t.lasting_traps_street = t.lasting_traps;
  } else {
    t.small_traps_street = make_traps<game::smalltrapattached>(scene, "street_small",
                                                               shape.small_traps_street, looks.small_trap);
    t.lasting_traps_street = make_traps<game::lastedtrapsattached>(
        scene, "street_lasting", shape.lasting_traps_street, looks.lasting_trap);
  }

  t.slot_template = scene.create_template("trapslot");
  auto& slot = t.slot_template->add_component<game::trapattached>();
  // The slot has five markers whatever the shape says; only their spacing can be changed.
  slot.positions = add_markers(scene, t.slot_template, 5, shape.slot_marker_spacing);
  slot.littleduck = t.duckling_template;
  slot.smalltraps_river = t.small_traps;
  slot.lastedtraps_river = t.lasting_traps;
  slot.smalltraps_street = t.small_traps_street;
  slot.lastedtraps_street = t.lasting_traps_street;

  t.river_template = model(scene, "river", looks.river);
  // Added before the call below, which looks this component up to fill its markers and scenery.
  t.river_template->add_component<game::environment_prefab_river>();
  set_river_template(scene, t, shape.river_markers, shape.scenery_pieces, shape.river_marker_spacing,
                     looks.scenery);

  t.bank_template = model(scene, "bank", looks.bank);
  auto& bank = t.bank_template->add_component<game::environment_bank_prefab>();
  if (shape.bank_markers > 0) {
    // Bank spacing is fixed at 2, independent of the river's and the slot's spacing, and the tree
    // is a bare template without mesh parts whatever the looks ask for.
    bank.positions = add_markers(scene, t.bank_template, shape.bank_markers, 2.0f);
    bank.environmentcomponents_river = {scene.create_template("bank_tree")};
  }
  return t;
}

// Only fills in the spawner's fields. The templates must be complete by now, since null references
// would be stored just as they are.
ObjectRef add_spawner(engine::Scene& scene, const CourseTemplates& templates, ObjectRef hub,
                      const CourseShape& shape) {
  ObjectRef spawner_object = scene.create_object("Spawner");
  auto& layout = spawner_object->add_component<game::spawner>();
  layout.trapposprefab = templates.slot_template;
  layout.riverenvironmentprefab = templates.river_template;
  layout.bankenvironmentprefab = templates.bank_template;
  layout.gamemanager = hub;
  layout.environment_dense_river = shape.river_segments;
  layout.environment_dense_banks = shape.bank_segments;
  return spawner_object;
}

CourseWorld build_course_world(engine::Scene& scene, const CourseShape& shape) {
  CourseWorld world;
  world.mother = scene.create_object("MotherDuck");
  world.mother->transform().set_position(shape.mother_start);
  world.mother->add_component<engine::BoxCollider>();
  world.mother->add_component<engine::Rigidbody>();
  world.mother->add_component<game::player>().set_enabled(false);

  world.hub = scene.create_object("GameManager");
  // This reference is used again at the end, after the templates and the spawner are made, so it
  // relies on the component keeping its address while the scene grows.
  auto& manager = world.hub->add_component<game::gamemanager>();
  manager.set_enabled(false);
  manager.player = world.mother;

  // Assigns only the base part of the world, so the mother and hub set above are kept.
  static_cast<CourseTemplates&>(world) = build_course_templates(scene, shape);
  world.spawner_object = add_spawner(scene, world, world.hub, shape);
  // Hub and spawner refer to each other, so this half of the link has to wait until the spawner
  // exists.
  manager.spawner = world.spawner_object;
  return world;
}

}  // namespace game_test
