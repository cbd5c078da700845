// Trap contacts: a small trap knocks the phone once per entry of the mother duck and changes
// nothing else; a lasting trap ends the run through the hub's GameOver, again for every entry;
// ducklings, other bodies and the inactive gap of a trap row never set anything off.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "hub_fixture.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;

namespace {

int count_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class SmallTrap : public ::testing::Test {
 protected:
  engine::ObjectRef place_trap(glm::vec3 where) {
    engine::ObjectRef trap = f.scene.instantiate(f.small_traps[0], where, engine::quat_identity());
    trap->get_component<smalltrapattached>()->player = f.mother;
    return trap;
  }
  // Puts the mother duck at z and lets her swim along +z (or back) for `frames` frames.
  void swim(float from_z, float velocity_z, int frames) {
    f.mother->transform().set_position({0.0f, 0.5f, from_z});
    f.scene.run_headless_frames(1);
    f.mother->get_component<engine::Rigidbody>()->set_velocity({0.0f, 0.0f, velocity_z});
    f.scene.run_headless_frames(frames);
  }

  CourseScene f;
};

TEST_F(SmallTrap, EachEntryOfTheMotherDuckKnocksOnceAndChangesNothingElse) {
  place_trap({0.0f, 0.5f, 3.0f});
  auto& chain = f.mother->get_component<player>()->LittleDucks;
  chain.push_back(f.scene.create_object("ChainDuckling"));
  swim(0.0f, 5.0f, 60);  // through the trap once
  EXPECT_EQ(f.haptics.light_impacts, 1);
  EXPECT_EQ(f.haptics.vibrations, 0);
  EXPECT_EQ(count_of(f.scene.log().texts(), "handheld: vibrate"), 1);
  swim(6.0f, -5.0f, 60);  // and back through it
  EXPECT_EQ(f.haptics.light_impacts, 2) << "the trap stays and reacts again";
  EXPECT_EQ(chain.size(), 1u);
}

TEST_F(SmallTrap, InactiveGapAndOtherCollidersSetNothingOff) {
  engine::ObjectRef gap = place_trap({0.0f, 0.5f, 3.0f});
  gap->set_active(false);
  swim(0.0f, 5.0f, 60);
  EXPECT_EQ(f.haptics.light_impacts, 0) << "the gap of a row never reacts";

  engine::ObjectRef trap = place_trap({0.0f, 0.5f, 20.0f});
  engine::ObjectRef duckling =
      f.scene.instantiate(f.duckling_template, glm::vec3(0.0f), engine::quat_identity());
  f.scene.run_headless_frames(1);
  auto& small = *trap->get_component<smalltrapattached>();
  small.on_trigger_enter(*engine::first_collider(*duckling));
  auto& second = f.mother->add_component<engine::SphereCollider>();
  small.on_trigger_enter(second);
  EXPECT_EQ(f.haptics.light_impacts, 0);
  EXPECT_EQ(count_of(f.scene.log().texts(), "handheld: vibrate"), 0);
}

TEST_F(SmallTrap, BlankVibratesThePhone) {
  engine::ObjectRef trap = place_trap(glm::vec3(0.0f));
  trap->call_operation("blank");
  EXPECT_EQ(f.haptics.calls, std::vector<std::string>{"vibrate"});
}

TEST(SmallTrapWithoutHaptics, StillLogsAndDoesNotCrash) {
  CourseScene f;
  f.scene.services().set<platform::Haptics>(nullptr);
  engine::ObjectRef trap = f.scene.instantiate(f.small_traps[0], glm::vec3(0.0f), engine::quat_identity());
  trap->get_component<smalltrapattached>()->player = f.mother;
  f.scene.run_headless_frames(1);
  trap->get_component<smalltrapattached>()->on_trigger_enter(*engine::first_collider(*f.mother));
  trap->call_operation("blank");
  EXPECT_EQ(count_of(f.scene.log().texts(), "handheld: vibrate"), 1);
}

class LastingTrap : public HubFixture {
 protected:
  engine::ObjectRef place_trap(glm::vec3 where) {
    engine::ObjectRef trap = scene.instantiate(lasted_trap_template, where, engine::quat_identity());
    auto& lasting = *trap->get_component<lastedtrapsattached>();
    lasting.player = player_object;
    lasting.gamemanager = hub_object;
    return trap;
  }
  // Starts a run with the duck placed at z beyond the course, swimming along +z.
  void start_run_at(float z) {
    start_game();
    press_start();
    player_object->transform().set_position({0.0f, 0.616f, z});
    run_frames(1);
    player_object->get_component<engine::Rigidbody>()->set_velocity({0.0f, 0.0f, 5.0f});
  }
};

TEST_F(LastingTrap, MotherDuckEndsTheRunAndAgainOnEveryEntry) {
  place_trap({0.0f, 0.616f, 64.0f});
  place_trap({0.0f, 0.616f, 67.0f});
  start_run_at(62.0f);
  fill_chain(2);
  const size_t from = log_texts().size();
  run_frames(20);  // about 0.44 s at 5 units/s: into the first trap
  EXPECT_TRUE(shown(hub().gameover_UI));
  EXPECT_FALSE(steering_object->active_self());
  EXPECT_FALSE(mother_duck().enabled()) << "her forward push stops";
  EXPECT_EQ(count_of(log_since(from), "collide with player"), 1);
  EXPECT_EQ(mother_duck().LittleDucks.size(), 2u) << "the chain stays until the restart";

  // She keeps her velocity, drifts into the second trap, and GameOver runs again.
  hub().gameover_UI->set_active(false);
  run_frames(45);
  EXPECT_GT(player_object->transform().position().z, 67.0f);
  EXPECT_EQ(count_of(log_since(from), "collide with player"), 2);
  EXPECT_TRUE(shown(hub().gameover_UI));
}

TEST_F(LastingTrap, DucklingsAndOtherCollidersPassUnharmed) {
  engine::ObjectRef trap = place_trap({5.0f, 0.616f, 64.0f});
  start_game();
  press_start();
  engine::ObjectRef duckling =
      scene.instantiate(duckling_template, {5.0f, 0.616f, 64.0f}, engine::quat_identity());
  run_frames(1);
  auto& lasting = *trap->get_component<lastedtrapsattached>();
  const size_t from = log_texts().size();
  lasting.on_trigger_enter(*engine::first_collider(*duckling));
  EXPECT_TRUE(log_since(from).empty());
  EXPECT_FALSE(shown(hub().gameover_UI));
  EXPECT_TRUE(steering_object->active_self());
}

}  // namespace

}  // namespace game
