// The course fixture's templates and objects (see course_fixture.h).
#include "course_fixture.h"

#include "course/environment_bank_prefab.h"
#include "course/environment_prefab_river.h"
#include "engine/core/game_object.h"
#include "engine/engine_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/game_components.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/trapattached.h"

namespace course_test {

namespace {

// Builds a small course scene by hand and lays courses out in it. The constructor works bottom up:
// the mother and the hub first, then the duckling and trap templates, then the slot, river and
// bank templates that refer to them, and last the spawner that takes all three. Tests may then
// swap the river's markers and scenery with set_river_template, and call lay_out to have the
// spawner build a course from whatever the templates hold.
std::vector<engine::ObjectRef> add_markers(engine::Scene& scene, engine::ObjectRef parent, int count) {
  std::vector<engine::ObjectRef> markers;
  for (int i = 0; i < count; ++i) {
    engine::ObjectRef marker = scene.create_template("marker" + std::to_string(i), parent);
    // Markers past the fifth continue the spacing, so every marker has its own place.
    marker->transform().set_local_position({i < 5 ? kMarkerX[i] : 2.0f * i - 4.0f, 0.0f, 0.0f});
    markers.push_back(marker);
  }
  return markers;
}

// A trap is a box trigger plus the one component T that decides its kind, so templates of
// different kinds differ only in T and name.
template <class T>
engine::ObjectRef make_trap(engine::Scene& scene, const std::string& name) {
  engine::ObjectRef trap = make_trigger_template(scene, name, false);
  trap->add_component<T>();
  return trap;
}

}  // namespace

engine::ObjectRef make_trigger_template(engine::Scene& scene, const std::string& name, bool sphere) {
  engine::ObjectRef object = scene.create_template(name);
  // The cast gives both branches the type Collider*; pointers to two sibling collider classes have
  // no common type for the conditional.
  engine::Collider* trigger =
      sphere ? static_cast<engine::Collider*>(&object->add_component<engine::SphereCollider>())
             : &object->add_component<engine::BoxCollider>();
  trigger->is_trigger = true;
  return object;
}

CourseFixture::CourseFixture(uint64_t seed) : scene(seed) {
  engine::register_engine_components();
  register_game_components();
  scene.log().set_echo_to_stderr(false);
  // The scene is handed the address of the fixture's own member, so a test sees through `haptics`
  // what the game code asked for.
  scene.services().set<platform::Haptics>(&haptics);

  mother = scene.create_object("MotherDuck");
  mother->transform().set_position({0.0f, 0.616f, -10.54f});
  mother->add_component<engine::BoxCollider>();
  mother->add_component<engine::Rigidbody>();
  mother->add_component<::player>().set_enabled(false);

  hub = scene.create_object("GameManager");
  auto& hub_component = hub->add_component<gamemanager>();
  hub_component.set_enabled(false);  // fields only: no start hook, no login
  hub_component.player = mother;

  duckling_template = make_trigger_template(scene, "duckling", true);
  auto& little = duckling_template->add_component<littleduckattached>();
  little.followDistance = 3;
  little.objectgap = 0.3f;
  // The river lists hold two templates each and the street lists one, all with distinct names, so
  // a template's name tells which list it belongs to.
  small_traps = {make_trap<smalltrapattached>(scene, "small0"),
                 make_trap<smalltrapattached>(scene, "small1")};
  lasting_traps = {make_trap<lastedtrapsattached>(scene, "lasting0"),
                   make_trap<lastedtrapsattached>(scene, "lasting1")};
  small_traps_street = {make_trap<smalltrapattached>(scene, "street_small0")};
  lasting_traps_street = {make_trap<lastedtrapsattached>(scene, "street_lasting0")};

  slot_template = scene.create_template("trapslot");
  auto& slot = slot_template->add_component<trapattached>();
  slot.positions = add_markers(scene, slot_template, 5);
  slot.littleduck = duckling_template;
  slot.smalltraps_river = small_traps;
  slot.lastedtraps_river = lasting_traps;
  slot.smalltraps_street = small_traps_street;
  slot.lastedtraps_street = lasting_traps_street;

  river_template = scene.create_template("river");
  river_template->add_component<environment_prefab_river>();
  // Needs the river component added just above, because set_river_template looks it up and uses it
  // unchecked.
  set_river_template(5, 5);

  bank_template = scene.create_template("bank");
  auto& bank = bank_template->add_component<environment_bank_prefab>();
  bank.positions = add_markers(scene, bank_template, 5);
  bank.environmentcomponents_river = {scene.create_template("bank_tree")};

  spawner_object = scene.create_object("Spawner");
  auto& course_spawner = spawner_object->add_component<spawner>();
  course_spawner.trapposprefab = slot_template;
  course_spawner.riverenvironmentprefab = river_template;
  course_spawner.bankenvironmentprefab = bank_template;
  course_spawner.gamemanager = hub;
  course_spawner.environment_dense_river = 4;
  course_spawner.environment_dense_banks = 3;
  // The hub and the spawner refer to each other, so this half of the link has to wait until the
  // spawner exists.
  hub_component.spawner = spawner_object;
}

// Replaces the river's markers and scenery list. Old markers are destroyed at once, while old
// scenery templates are only dropped from the list and stay in the scene. A count of zero leaves
// that list empty.
void CourseFixture::set_river_template(int markers, int pieces) {
  auto* river = river_template->get_component<environment_prefab_river>();
  for (engine::ObjectRef& old : river->positions) scene.destroy_immediately(old);
  river->positions = add_markers(scene, river_template, markers);
  scenery.clear();
  for (int i = 0; i < pieces; ++i) scenery.push_back(scene.create_template("scenery" + std::to_string(i)));
  river->environmentcomponents_river = scenery;
}

// Both accessors dereference without a check, so they hold only while the hub and spawner objects
// are alive.
gamemanager& CourseFixture::manager() const { return *hub->get_component<gamemanager>(); }
spawner& CourseFixture::course() const { return *spawner_object->get_component<spawner>(); }

// Takes the slot count first so that the level can default to the river; SpawnLevel takes them the
// other way round.
void CourseFixture::lay_out(int32_t trap_slots, const std::string& level) {
  course().SpawnLevel(level, trap_slots);
  scene.run_headless_frames(1);
}

}  // namespace course_test
