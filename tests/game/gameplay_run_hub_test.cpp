// The seam between gameplay and the hub: a RunHub registered for an object is what the traps, the
// finish line and the trap slots reach through their hub reference, and only while both the hub
// and its object live. Here a stand-in hub on a plain object plays the hub's part, so these also
// show that gameplay runs without the hub's component.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/run_hub.h"
#include "gameplay/trapattached.h"
#include "support/game/course_scene.h"

namespace game {

namespace {

class StandInHub : public RunHub {
 public:
  void finish_reached() override { ++finishes; }
  void lasting_trap_hit() override { ++lost_runs; }
  int32_t duckcount() const override { return ducks; }
  int32_t currentlevel() const override { return level; }
  engine::ObjectRef mother_duck() const override { return mother; }

  int finishes = 0;
  int lost_runs = 0;
  int32_t ducks = 0;
  int32_t level = 0;
  engine::ObjectRef mother;
};

TEST(RunHubDirectory, FindsTheHubRegisteredForAnObjectOnly) {
  engine::Scene scene;
  engine::ObjectRef hub_object = scene.create_object("StandIn");
  engine::ObjectRef other = scene.create_object("Other");
  StandInHub hub;
  hub.register_for(*hub_object);
  hub.register_for(*hub_object);  // again: nothing changes

  EXPECT_EQ(run_hub_of(hub_object), &hub);
  EXPECT_EQ(run_hub_of(other), nullptr);
  EXPECT_EQ(run_hub_of(engine::ObjectRef{}), nullptr);

  // Registering for another object moves the registration.
  hub.register_for(*other);
  EXPECT_EQ(run_hub_of(other), &hub);
  EXPECT_EQ(run_hub_of(hub_object), nullptr);
}

TEST(RunHubDirectory, ARegistrationEndsWithItsHubAndWithItsObject) {
  engine::Scene scene;
  engine::ObjectRef first = scene.create_object("First");
  {
    StandInHub short_lived;
    short_lived.register_for(*first);
    ASSERT_EQ(run_hub_of(first), &short_lived);
  }
  EXPECT_EQ(run_hub_of(first), nullptr) << "a hub that is gone is never found";

  StandInHub hub;
  hub.register_for(*first);
  scene.destroy(first);
  scene.run_headless_frames(1);
  engine::ObjectRef successor = scene.create_object("Successor");  // takes the freed slot
  ASSERT_EQ(successor.index(), first.index());
  EXPECT_EQ(run_hub_of(first), nullptr);
  EXPECT_EQ(run_hub_of(successor), nullptr) << "the old object's hub is not the new object's";
}

class GameplayThroughRunHub : public ::testing::Test {
 protected:
  GameplayThroughRunHub() {
    stand_in_object = f.scene.create_object("StandInHub");
    stand_in.mother = f.mother;
    stand_in.register_for(*stand_in_object);
  }
  engine::Collider& mother_collider() const { return *engine::first_collider(*f.mother); }

  game_test::CourseScene f;
  engine::ObjectRef stand_in_object;
  StandInHub stand_in;
};

TEST_F(GameplayThroughRunHub, LastingTrapAndFinishLineReportTheirContacts) {
  engine::ObjectRef trap = f.scene.instantiate(f.lasting_traps[0], glm::vec3(0.0f), engine::quat_identity());
  auto& lasting = *trap->get_component<lastedtrapsattached>();
  lasting.player = f.mother;
  lasting.gamemanager = stand_in_object;
  engine::ObjectRef finish_object = f.scene.create_object("FinishLine");
  auto& finish = finish_object->add_component<finishinglineattached>();
  finish.player = f.mother;
  finish.gamemanager = stand_in_object;
  stand_in.ducks = 3;
  f.scene.run_headless_frames(1);

  lasting.on_trigger_enter(mother_collider());
  lasting.on_trigger_enter(mother_collider());
  EXPECT_EQ(stand_in.lost_runs, 2);
  EXPECT_EQ(stand_in.finishes, 0);

  finish.on_trigger_enter(mother_collider());
  EXPECT_EQ(stand_in.finishes, 1);
  f.scene.run_headless_frames(45);  // one second: the burst pops 0.2 s apart
  EXPECT_EQ(finish.i, 3) << "the burst ends at the hub's duck count";
  EXPECT_EQ(stand_in.lost_runs, 2);
}

TEST_F(GameplayThroughRunHub, TrapSlotsTakeTheCourseKindAndTheMotherDuckFromTheHub) {
  stand_in.level = 1;  // the street
  f.course().gamemanager = stand_in_object;
  f.lay_out(40);

  std::set<std::string> street_names;
  for (const auto* list : {&f.small_traps_street, &f.lasting_traps_street})
    for (const engine::ObjectRef& t : *list) street_names.insert(t->name());
  int traps = 0;
  for (const engine::ObjectRef& piece : f.course().allprefabs) {
    if (auto* slot = piece->get_component<trapattached>()) {
      EXPECT_TRUE(slot->gamemanager == stand_in_object) << "the slot takes the hub from its spawner";
      continue;
    }
    if (auto* lasting = piece->get_component<lastedtrapsattached>()) {
      EXPECT_TRUE(lasting->player == f.mother);
      EXPECT_TRUE(lasting->gamemanager == stand_in_object);
    }
    if (piece->get_component<lastedtrapsattached>() || piece->name().rfind("street_small", 0) == 0 ||
        piece->name().rfind("small", 0) == 0) {
      ++traps;
      EXPECT_EQ(street_names.count(piece->name()), 1u) << piece->name() << " is not a street trap";
    }
  }
  EXPECT_GT(traps, 0);

  // Without a hub behind the spawner's reference, a slot places nothing.
  const size_t before = f.course().allprefabs.size();
  f.course().gamemanager = f.scene.create_object("NoHub");
  f.lay_out(5);
  const size_t scenery = 4;  // one piece per river segment
  EXPECT_EQ(f.course().allprefabs.size(), before + 5u + 4u + 3u + scenery) << "only the slots and segments";
}

}  // namespace

}  // namespace game
