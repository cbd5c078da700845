// The finish line and its coin burst, on the hub's whole scene: the level clear, the mother duck's
// collider switched off, one coin per duckling 0.2 s apart under the placeholder, none for an
// empty chain, a fresh burst next run, and the coins removing themselves after their pop.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "hub_fixture.h"

namespace game {

namespace {

class FinishLine : public HubFixture {
 protected:
  finishinglineattached& finish() const { return *finish_line->get_component<finishinglineattached>(); }
  engine::GameObject& placeholder() const { return *finish().popcoin_placeholder; }

  // Starts a run, gives the mother duck `ducklings` stand-ins and sets her swimming at the finish.
  void run_to_the_finish(int ducklings) {
    if (!shown(hub().mainpanel_UI)) {
      hub().ClearLevelPanelToMainPanel();
      run_frames(1);
    }
    press_start();
    fill_chain(ducklings);
    player_object->transform().set_position({0.0f, 0.616f, 72.0f});
    player_object->get_component<engine::Rigidbody>()->set_velocity({0.0f, 0.0f, 6.0f});
    coin_times.clear();
    seen.clear();
    finish_time = -1.0;
  }

  // Runs frames, noting when the level was cleared and when each new coin appeared.
  void watch(int frames) {
    for (int n = 0; n < frames; ++n) {
      run_frames(1);
      if (finish_time < 0 && shown(hub().ClearlevelUI)) finish_time = scene.clock().time();
      for (engine::Transform* child : placeholder().transform().children()) {
        const engine::ObjectRef coin = child->object().ref();
        if (std::find(seen.begin(), seen.end(), coin) == seen.end()) {
          seen.push_back(coin);
          coin_times.push_back(scene.clock().time());
        }
      }
    }
  }

  std::vector<double> coin_times;
  std::vector<engine::ObjectRef> seen;
  double finish_time = -1.0;
};

TEST_F(FinishLine, ThreeDucklingsPopThreeCoinsAFifthOfASecondApart) {
  start_game();
  run_to_the_finish(3);
  const size_t log_from = log_texts().size();
  watch(90);
  ASSERT_GE(finish_time, 0.0) << "the finish cleared the level";
  ASSERT_EQ(coin_times.size(), 3u);
  EXPECT_DOUBLE_EQ(coin_times[0], finish_time) << "the first coin pops in the frame of the finish";
  const double frame = 1.0 / 45.0;
  for (size_t n = 1; n < coin_times.size(); ++n) {
    const double due = finish_time + 0.2 * static_cast<double>(n);
    EXPECT_GE(coin_times[n], due - 1e-9) << "coin " << n;
    EXPECT_LT(coin_times[n], due + frame) << "coin " << n;
  }
  EXPECT_EQ(finish().i, 3);
  const auto lines = log_since(log_from);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "collide with player"), 1);
  EXPECT_FALSE(player_object->get_component<engine::BoxCollider>()->enabled());
  EXPECT_EQ(text_of(hub().ClearlevelUI_duckscountUI), "3");

  // Each coin removes itself once its pop is over: none pile up.
  watch(60);
  EXPECT_EQ(coin_times.size(), 3u) << "the burst is over";
  EXPECT_EQ(placeholder().transform().child_count(), 0u);
  for (const engine::ObjectRef& coin : seen) EXPECT_FALSE(coin) << "coin still alive";
}

TEST_F(FinishLine, EmptyChainPopsNoCoinButStillClearsTheLevel) {
  start_game();
  run_to_the_finish(0);
  watch(60);
  EXPECT_GE(finish_time, 0.0);
  EXPECT_TRUE(coin_times.empty());
  EXPECT_EQ(finish().i, 0);
  EXPECT_FALSE(scene.scheduler().has_pending(finish()));
}

TEST_F(FinishLine, NextRunStartsAFreshBurst) {
  start_game();
  run_to_the_finish(3);
  watch(120);
  ASSERT_EQ(coin_times.size(), 3u);
  ASSERT_EQ(placeholder().transform().child_count(), 0u);
  run_to_the_finish(2);
  EXPECT_TRUE(player_object->get_component<engine::BoxCollider>()->enabled()) << "the restart switches it on";
  watch(60);
  EXPECT_EQ(coin_times.size(), 2u);
  EXPECT_EQ(finish().i, 2);
}

TEST_F(FinishLine, RestartDuringTheBurstEndsIt) {
  start_game();
  run_to_the_finish(6);
  watch(1);
  while (finish_time < 0) watch(1);
  watch(12);  // about 0.27 s: two coins out
  ASSERT_EQ(coin_times.size(), 2u);
  hub().Clearlevel_restart();
  watch(60);
  EXPECT_EQ(coin_times.size(), 2u);
  EXPECT_FALSE(scene.scheduler().has_pending(finish()));
}

TEST_F(FinishLine, AfterTheFinishNothingOnTheCourseReactsToHer) {
  start_game();
  run_to_the_finish(1);
  // A small trap beyond the line, in her way: her box collider is off by the time she gets there.
  engine::ObjectRef trap =
      scene.instantiate(small_trap_template, {0.0f, 0.616f, 78.0f}, engine::quat_identity());
  trap->get_component<smalltrapattached>()->player = player_object;
  watch(120);
  ASSERT_GE(finish_time, 0.0);
  EXPECT_GT(player_object->transform().position().z, 79.0f) << "she swims on past the line";
  EXPECT_EQ(haptics.light_impacts, 0);
}

TEST_F(FinishLine, OtherCollidersDoNotFinish) {
  start_game();
  press_start();
  // A stray body (not the mother duck) crossing the line.
  engine::ObjectRef stray = scene.create_object("Stray");
  stray->transform().set_position({3.0f, 0.616f, 72.0f});
  stray->add_component<engine::Rigidbody>();
  stray->add_component<engine::BoxCollider>();
  run_frames(1);
  stray->get_component<engine::Rigidbody>()->set_velocity({0.0f, 0.0f, 6.0f});
  watch(90);
  EXPECT_GT(stray->transform().position().z, 76.0f);
  EXPECT_LT(finish_time, 0.0);
  EXPECT_FALSE(shown(hub().ClearlevelUI));
}

}  // namespace

}  // namespace game
