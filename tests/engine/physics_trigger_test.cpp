// Trigger entries: once per entry, again after leaving and coming back or after a collider or
// object is switched back on; never between two colliders without a rigid body; never for
// switched-off colliders or inactive objects; hooks that destroy objects.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "physics_test_components.h"

using engine::ObjectRef;
using engine::Scene;
using physics_test::add_body;
using physics_test::add_trigger;
using physics_test::entries;

namespace {

using Lines = std::vector<std::string>;
// One entry makes two lines, one from each side's listener, the trigger's side first.
const Lines kOneEntry = {"gate<duck", "duck<gate"};
const Lines kTwoEntries = {"gate<duck", "duck<gate", "gate<duck", "duck<gate"};

class PhysicsTrigger : public ::testing::Test {
 protected:
  void SetUp() override {
    physics_test::register_components();
    entries().clear();
    scene.log().set_echo_to_stderr(false);
  }
  Scene scene;
};

// Each scenario gets a scene of its own and builds and runs it in its lambda; the whole journal is
// then compared, so a missing, extra or reordered line fails the case.
TEST_F(PhysicsTrigger, EntriesPerScenario) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> run;
    Lines expected;
  };
  const Case cases[] = {
      {"a body passing a trigger enters once",
       [](Scene& s) {
         // The body starts outside: box half side 0.25 plus sphere radius 0.5 means they touch
         // from 0.75 apart along z.
         add_body(s, "duck", {0, 0, -3}, {0, 0, 10});
         add_trigger(s, "gate", {0, 0, 0});
         s.run_headless_frames(60);
       },
       kOneEntry},
      {"leaving and coming back is a second entry",
       [](Scene& s) {
         ObjectRef duck = add_body(s, "duck", {0, 0, -3}, {0, 0, 10});
         add_trigger(s, "gate", {0, 0, 0});
         s.run_headless_frames(40);
         // The position alone is put back; the velocity is kept, so the body flies through the
         // gate a second time.
         duck->transform().set_position({0, 0, -3});
         s.run_headless_frames(40);
       },
       kTwoEntries},
      {"a body resting inside enters once",
       [](Scene& s) {
         add_body(s, "duck", {0, 0, 0});
         add_trigger(s, "gate", {0, 0, 0.2f});
         s.run_headless_frames(30);
       },
       kOneEntry},
      {"switching the trigger off and on again is a new entry",
       [](Scene& s) {
         add_body(s, "duck", {0, 0, 0});
         ObjectRef gate = add_trigger(s, "gate", {0, 0, 0});
         // These frames let the first entry happen before anything is switched; otherwise the case
         // could not tell one entry from two.
         s.run_headless_frames(3);
         gate->get_component<engine::SphereCollider>()->set_enabled(false);
         s.run_headless_frames(3);
         gate->get_component<engine::SphereCollider>()->set_enabled(true);
         s.run_headless_frames(3);
       },
       kTwoEntries},
      {"switching off and on between two steps is a new entry",
       [](Scene& s) {
         add_body(s, "duck", {0, 0, 0});
         ObjectRef gate = add_trigger(s, "gate", {0, 0, 0});
         s.run_headless_frames(3);
         // No step runs while the collider is off, so comparing overlaps from step to step would
         // show no gap. The switch itself has to end the old overlap.
         gate->get_component<engine::SphereCollider>()->set_enabled(false);
         gate->get_component<engine::SphereCollider>()->set_enabled(true);
         s.run_headless_frames(3);
       },
       kTwoEntries},
      {"switching the body's collider off and on again is a new entry",
       [](Scene& s) {
         ObjectRef duck = add_body(s, "duck", {0, 0, 0});
         add_trigger(s, "gate", {0, 0, 0});
         s.run_headless_frames(3);
         duck->get_component<engine::BoxCollider>()->set_enabled(false);
         s.run_headless_frames(3);
         duck->get_component<engine::BoxCollider>()->set_enabled(true);
         s.run_headless_frames(3);
       },
       kTwoEntries},
      {"deactivating and reactivating the trigger's parent is a new entry",
       [](Scene& s) {
         add_body(s, "duck", {0, 0, 0});
         ObjectRef row = s.create_object("row");
         add_trigger(s, "gate", {0, 0, 0}, row);
         s.run_headless_frames(3);
         row->set_active(false);
         s.run_headless_frames(3);
         row->set_active(true);
         s.run_headless_frames(3);
       },
       kTwoEntries},
      {"a body whose collider is off passes without entry",
       [](Scene& s) {
         ObjectRef duck = add_body(s, "duck", {0, 0, -3}, {0, 0, 10});
         duck->get_component<engine::BoxCollider>()->set_enabled(false);
         add_trigger(s, "gate", {0, 0, 0});
         s.run_headless_frames(60);
       },
       {}},
      {"a trigger below an inactive parent overlaps nothing",
       [](Scene& s) {
         add_body(s, "duck", {0, 0, -3}, {0, 0, 10});
         ObjectRef row = s.create_object("row");
         // Switched off before the gate exists, so the gate is created below an already inactive
         // parent.
         row->set_active(false);
         add_trigger(s, "gate", {0, 0, 0}, row);
         s.run_headless_frames(60);
       },
       {}},
      {"two colliders without a rigid body never enter, even when moved through each other",
       [](Scene& s) {
         ObjectRef duck = s.create_object("duck");
         duck->add_component<engine::BoxCollider>();
         // The listener is there so that a wrong entry would be journaled from either side.
         duck->add_component<physics_test::EntryListener>();
         duck->transform().set_position({0, 0, -3});
         add_trigger(s, "gate", {0, 0, 0});
         for (int i = 0; i < 30; ++i) {
           duck->transform().set_position({0, 0, -3 + 0.2f * i});
           s.run_headless_frames(1);
         }
       },
       {}},
      {"a kinematic body moved by code enters",
       [](Scene& s) {
         ObjectRef duck = add_body(s, "duck", {0, 0, -3});
         duck->get_component<engine::Rigidbody>()->is_kinematic = true;
         add_trigger(s, "gate", {0, 0, 0});
         for (int i = 0; i < 30; ++i) {
           // The same path as in the previous case, z from -3 to -3 + 0.2 * 29 = 2.8, yet here the
           // object has a rigid body, so it enters. Steps of 0.2 are shorter than the 0.75
           // touching distance and cannot skip the gate.
           duck->transform().set_position({0, 0, -3 + 0.2f * i});
           s.run_headless_frames(1);
         }
       },
       kOneEntry},
      {"a trigger on the body entering a solid collider without body",
       [](Scene& s) {
         ObjectRef duck = add_body(s, "duck", {0, 0, -3}, {0, 0, 10});
         // Here the moving side is the trigger, so its line comes first and the order is the
         // reverse of kOneEntry.
         duck->get_component<engine::BoxCollider>()->is_trigger = true;
         ObjectRef gate = s.create_object("gate");
         gate->add_component<engine::BoxCollider>();
         gate->add_component<physics_test::EntryListener>();
         s.run_headless_frames(60);
       },
       {"duck<gate", "gate<duck"}},
      {"the object's scale and the collider's centre place the volume",
       [](Scene& s) {
         // Passes at (1.2, 2.2): only the radius-0.5 sphere scaled by 3 (radius 1.5) and lifted by
         // its centre (0, 0.4, 0) times the scale reaches the box (half side 0.25) there; an
         // unscaled one does not.
         add_body(s, "duck", {1.2f, 2.2f, -3}, {0, 0, 10});
         ObjectRef gate = add_trigger(s, "gate", {0, 0, 0});
         gate->transform().set_local_scale(glm::vec3(3.0f));
         // The scaled sphere's centre is at a height of 0.4 * 3 = 1.2 with radius 1.5. The box's
         // nearest edge, at (0.95, 1.95), is about 1.21 away and so inside. With the centre left
         // unscaled at 0.4 the distance would be about 1.82, out of reach.
         gate->get_component<engine::SphereCollider>()->center = {0, 0.4f, 0};
         add_trigger(s, "plain", {0, 0.4f, 1});
         s.run_headless_frames(60);
       },
       kOneEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The journal outlives the scenes, so each case has to empty it before running.
    entries().clear();
    Scene local;
    local.log().set_echo_to_stderr(false);
    c.run(local);
    EXPECT_EQ(entries(), c.expected);
  }
}

TEST_F(PhysicsTrigger, PassingATriggerLeavesTheVelocityUntouched) {
  ObjectRef duck = add_body(scene, "duck", {0, 0, -3}, {0, 0, 10});
  add_trigger(scene, "gate", {0, 0, 0});
  scene.run_headless_frames(60);
  // Confirms that the body did overlap the trigger; without that, an unchanged velocity would
  // prove nothing.
  ASSERT_EQ(entries(), kOneEntry);
  EXPECT_FLOAT_EQ(duck->get_component<engine::Rigidbody>()->velocity().z, 10.0f);
  EXPECT_GT(duck->transform().position().z, 3.0f);
}

// A long, thin trigger box that turns about the vertical axis, as a spinning pick-up does: what
// it touches is decided by the box as it stands at each step, not by anything around it.
TEST_F(PhysicsTrigger, ATurningTriggerBoxEntersOnlyOnceItsBoxReachesTheBody) {
  ObjectRef gate = scene.create_object("gate");
  auto& box = gate->add_component<engine::BoxCollider>();
  box.is_trigger = true;
  box.size = {3.0f, 0.2f, 0.2f};
  gate->add_component<physics_test::EntryListener>();
  add_body(scene, "duck", {0, 0, 1.0f});  // beside the box while it lies along x, within its reach
  // At 20 degrees the box's farthest corner reaches z = 1.5 * sin 20 + 0.1 * cos 20, about 0.61,
  // while the body's near face is at 1 - 0.25 = 0.75. One frame runs per turn of 2 degrees, so
  // each pose is tested.
  for (int degrees = 0; degrees <= 20; degrees += 2) {
    gate->transform().set_rotation(engine::quat_from_euler({0, static_cast<float>(degrees), 0}));
    scene.run_headless_frames(1);
  }
  EXPECT_TRUE(entries().empty()) << "at 20 degrees the box is still short of the body";
  // At 90 degrees the box lies along z up to 1.5 and runs through the body. The overlap lasts over
  // several frames by then, yet is journaled once.
  for (int degrees = 22; degrees <= 90; degrees += 2) {
    gate->transform().set_rotation(engine::quat_from_euler({0, static_cast<float>(degrees), 0}));
    scene.run_headless_frames(1);
  }
  EXPECT_EQ(entries(), kOneEntry);
}

TEST_F(PhysicsTrigger, EveryTriggerAlongTheWayEntersOnceInOrder) {
  add_body(scene, "duck", {0, 0, -2}, {0, 0, 10});
  // Gates stand 2 apart and each is touched within 0.75 of its centre, so a gap of 0.5 lies
  // between them and the body is never in two at once. That makes the order of the journal
  // definite.
  for (int i = 0; i < 5; ++i) add_trigger(scene, "gate" + std::to_string(i), {0, 0, 2.0f * i});
  scene.run_headless_frames(80);
  Lines expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back("gate" + std::to_string(i) + "<duck");
    expected.push_back("duck<gate" + std::to_string(i));
  }
  EXPECT_EQ(entries(), expected);
}

TEST_F(PhysicsTrigger, HookThatDestroysBothObjects) {
  ObjectRef duck = add_body(scene, "duck", {0, 0, -3}, {0, 0, 10});
  // Built without add_trigger(), whose listener would add a second line for the trap; the
  // Destroyer writes this object's line itself.
  ObjectRef trap = scene.create_object("trap");
  auto& sphere = trap->add_component<engine::SphereCollider>();
  sphere.is_trigger = true;
  trap->add_component<physics_test::Destroyer>().destroy_self = true;
  // A second trigger just behind: the body is gone before it gets there.
  add_trigger(scene, "later", {0, 0, 1.5f});
  scene.run_headless_frames(60);
  EXPECT_EQ(entries(), (Lines{"trap destroys duck", "duck<trap"}))
      << "both sides of the entry run in the step, the destruction waits for the end of the frame";
  // An ObjectRef tests false once its object is destroyed; the one object left in the scene is the
  // later trigger.
  EXPECT_FALSE(duck);
  EXPECT_FALSE(trap);
  EXPECT_EQ(scene.object_count(), 1u);
}

TEST_F(PhysicsTrigger, HookThatDestroysTheOtherWhileTwoTriggersOverlapIt) {
  // Both triggers overlap the resting body in the same step: the first entry destroys it, so the
  // second trigger never sees it.
  ObjectRef duck = add_body(scene, "duck", {0, 0, 0});
  ObjectRef trap = scene.create_object("trap");
  auto& sphere = trap->add_component<engine::SphereCollider>();
  sphere.is_trigger = true;
  trap->add_component<physics_test::Destroyer>();
  add_trigger(scene, "gate", {0, 0, 0.1f});
  // Destruction waits for the end of the frame, so the duck still exists when the gate's turn
  // comes in that step. The gate's entry has to be dropped because the duck was already passed to
  // destroy(), while the duck's own line for the trap is still written.
  scene.run_headless_frames(5);
  EXPECT_EQ(entries(), (Lines{"trap destroys duck", "duck<trap"}));
  EXPECT_FALSE(duck);
}

}  // namespace
