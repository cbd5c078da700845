// The duckling chain: who may make a duckling join, the order of the chain (each duckling
// follows the one that joined before it), and the rules by which a duckling records its
// target's path and steps along it.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;

namespace {

class Chain : public ::testing::Test {
 protected:
  // A duckling copy waiting at `where`, facing nothing yet, with the mother duck as its target.
  engine::ObjectRef place_duckling(glm::vec3 where) {
    engine::ObjectRef duckling = f.scene.instantiate(f.duckling_template, where, engine::quat_identity());
    duckling->get_component<littleduckattached>()->player = f.mother;
    return duckling;
  }
  littleduckattached& little(const engine::ObjectRef& duckling) {
    return *duckling->get_component<littleduckattached>();
  }
  std::vector<engine::ObjectRef>& chain() { return f.mother->get_component<player>()->LittleDucks; }
  engine::Collider& mother_collider() { return *engine::first_collider(*f.mother); }
  size_t count_log(const std::string& line) {
    const auto texts = f.scene.log().texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), line));
  }

  CourseScene f;
};

TEST_F(Chain, DucklingsJoinInOrderAndEachFollowsTheOneBefore) {
  // The mother duck swims straight through three ducklings on her path.
  f.mother->transform().set_position({0.0f, 0.5f, -2.0f});
  f.mother->get_component<player>()->set_enabled(true);
  f.mother->get_component<player>()->speed = 0.0f;
  const engine::ObjectRef a = place_duckling({0.0f, 0.5f, 2.0f});
  const engine::ObjectRef b = place_duckling({0.0f, 0.5f, 5.0f});
  const engine::ObjectRef c = place_duckling({0.0f, 0.5f, 8.0f});
  const engine::ObjectRef aside = place_duckling({6.0f, 0.5f, 5.0f});
  f.scene.run_headless_frames(1);
  f.mother->get_component<engine::Rigidbody>()->set_velocity({0.0f, 0.0f, 4.0f});
  f.scene.run_headless_frames(150);  // about 3.3 s: she is well past z = 8

  ASSERT_EQ(chain().size(), 3u);
  EXPECT_TRUE(chain()[0] == a);
  EXPECT_TRUE(chain()[1] == b);
  EXPECT_TRUE(chain()[2] == c);
  EXPECT_TRUE(little(a).player == f.mother);
  EXPECT_TRUE(little(b).player == a);
  EXPECT_TRUE(little(c).player == b);
  for (const engine::ObjectRef& d : {a, b, c}) {
    EXPECT_TRUE(little(d).follow);
    EXPECT_FALSE(d->get_component<engine::SphereCollider>()->enabled())
        << "a joined duckling's trigger is off";
  }
  EXPECT_EQ(count_log("collide with player"), 3u);
  EXPECT_EQ(count_log("blank list"), 3u);
  // The chain trails behind in order.
  EXPECT_GT(f.mother->transform().position().z, a->transform().position().z);
  EXPECT_GT(a->transform().position().z, b->transform().position().z);
  EXPECT_GT(b->transform().position().z, c->transform().position().z);

  // The one she passed never joined, and it turned to watch her go by.
  EXPECT_FALSE(little(aside).follow);
  EXPECT_EQ(aside->transform().position(), glm::vec3(6.0f, 0.5f, 5.0f));
  const glm::vec3 to_mother =
      glm::normalize(f.mother->transform().position() - aside->transform().position());
  EXPECT_NEAR(glm::dot(aside->transform().forward(), to_mother), 1.0f, 1e-3f);
}

TEST_F(Chain, OnlyTheMotherDucksFirstColliderMakesADucklingJoin) {
  const engine::ObjectRef waiting = place_duckling({0.0f, 0.5f, 2.0f});
  const engine::ObjectRef other_duckling = place_duckling({0.0f, 0.5f, 4.0f});
  engine::ObjectRef trap = f.scene.instantiate(f.small_traps[0], glm::vec3(1.0f), engine::quat_identity());
  // A second collider on the mother duck is not her first one.
  auto& second = f.mother->add_component<engine::SphereCollider>();
  f.scene.run_headless_frames(1);

  for (engine::Collider* other : {engine::first_collider(*other_duckling), engine::first_collider(*trap),
                                  static_cast<engine::Collider*>(&second)})
    little(waiting).on_trigger_enter(*other);
  EXPECT_TRUE(chain().empty());
  EXPECT_FALSE(little(waiting).follow);
  EXPECT_TRUE(waiting->get_component<engine::SphereCollider>()->enabled());

  little(waiting).on_trigger_enter(mother_collider());
  EXPECT_EQ(chain().size(), 1u);
  little(waiting).on_trigger_enter(mother_collider());  // a second entry changes nothing
  EXPECT_EQ(chain().size(), 1u) << "a duckling joins at most once";
}

// How the position history grows: one point per step at most, only for forward (+z) or
// rightward (+x) progress of more than 0.02 over the newest point.
TEST_F(Chain, HistoryRecordsOnlyForwardOrRightwardProgress) {
  struct Case {
    const char* what;
    glm::vec3 per_step;
    int steps;
    size_t points;  // history length after the seeding step and `steps` steps
  };
  const Case cases[] = {
      {"standing still", {0, 0, 0}, 10, 1},
      {"0.05 forward per step: a point every step", {0, 0, 0.05f}, 10, 11},
      {"0.015 forward per step: a point every second step", {0, 0, 0.015f}, 10, 6},
      {"0.05 backwards", {0, 0, -0.05f}, 10, 1},
      {"0.05 towards -x", {-0.05f, 0, 0}, 10, 1},
      {"0.05 towards +x", {0.05f, 0, 0}, 10, 11},
      {"forward 0.01 and right 0.03: x counts", {0.03f, 0, 0.01f}, 10, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CourseScene local;
    engine::ObjectRef target = local.scene.create_object("Target");
    engine::ObjectRef duckling =
        local.scene.instantiate(local.duckling_template, glm::vec3(0.0f), engine::quat_identity());
    auto& d = *duckling->get_component<littleduckattached>();
    d.player = target;
    d.follow = true;
    d.followDistance = 1000;  // never consumes here
    d.Littleduckbehavior();
    ASSERT_EQ(d.stored_positions().size(), 1u) << "the first step only seeds the history";
    for (int i = 0; i < c.steps; ++i) {
      target->transform().set_position(target->transform().position() + c.per_step);
      d.Littleduckbehavior();
    }
    EXPECT_EQ(d.stored_positions().size(), c.points);
    EXPECT_EQ(duckling->transform().position(), glm::vec3(0.0f)) << "no step may move it";
  }
}

TEST_F(Chain, DucklingStepsAlongTheRecordedPathAndStopsWhenTheLeadRunsOut) {
  engine::ObjectRef target = f.scene.create_object("Target");
  engine::ObjectRef duckling =
      f.scene.instantiate(f.duckling_template, glm::vec3(0.0f, 0.0f, -1.0f), engine::quat_identity());
  auto& d = *duckling->get_component<littleduckattached>();
  d.player = target;
  d.follow = true;
  d.followDistance = 4;
  d.objectgap = 0.3f;

  std::vector<glm::vec3> path;
  for (int i = 0; i <= 40; ++i) {
    const glm::vec3 p{0.01f * i, 0.0f, 0.05f * i};
    target->transform().set_position(p);
    path.push_back(p);
    d.Littleduckbehavior();
    // Wherever it stands, it stands on a point of the target's path (jumps, no interpolation).
    const glm::vec3 at = duckling->transform().position();
    if (at != glm::vec3(0.0f, 0.0f, -1.0f)) {
      EXPECT_TRUE(std::any_of(path.begin(), path.end(), [&](glm::vec3 q) { return q == at; })) << i;
    }
  }
  EXPECT_GE(d.stored_positions().size(), 4u);
  EXPECT_GT(target->transform().position().z - duckling->transform().position().z, d.objectgap);

  // The target now drifts only towards -x: nothing new is recorded, the duckling consumes what it
  // has until the target no longer leads the oldest point by more than objectgap, then stands.
  const size_t before = d.stored_positions().size();
  for (int i = 0; i < 60; ++i) {
    target->transform().set_position(target->transform().position() + glm::vec3(-0.05f, 0.0f, 0.0f));
    d.Littleduckbehavior();
    EXPECT_LE(d.stored_positions().size(), before);
  }
  ASSERT_FALSE(d.stored_positions().empty());
  EXPECT_LE(target->transform().position().z - d.stored_positions().front().z, d.objectgap);
  const glm::vec3 resting = duckling->transform().position();
  d.Littleduckbehavior();
  EXPECT_EQ(duckling->transform().position(), resting);
}

TEST_F(Chain, ZeroFollowDistanceCanEmptyTheHistoryAndSeedItAgain) {
  engine::ObjectRef target = f.scene.create_object("Target");
  engine::ObjectRef duckling =
      f.scene.instantiate(f.duckling_template, glm::vec3(0.0f), engine::quat_identity());
  auto& d = *duckling->get_component<littleduckattached>();
  d.player = target;
  d.follow = true;
  d.followDistance = 0;
  d.objectgap = -1.0f;  // any lead at all lets it step
  target->transform().set_position({0.0f, 0.0f, 1.0f});
  d.Littleduckbehavior();  // seeds the history
  target->transform().set_position({0.0f, 0.0f, 2.0f});
  d.Littleduckbehavior();  // records (0,0,2) and steps to the oldest point, (0,0,1)
  EXPECT_EQ(duckling->transform().position(), glm::vec3(0.0f, 0.0f, 1.0f));
  d.Littleduckbehavior();  // nothing new to record; steps to (0,0,2) and the history is empty
  EXPECT_EQ(duckling->transform().position(), glm::vec3(0.0f, 0.0f, 2.0f));
  EXPECT_TRUE(d.stored_positions().empty());
  EXPECT_EQ(count_log("blank list"), 1u);
  d.Littleduckbehavior();  // seeds anew
  EXPECT_EQ(count_log("blank list"), 2u);
  EXPECT_EQ(d.stored_positions().size(), 1u);
}

}  // namespace

}  // namespace game
