// A run from the start button to its end and the restart between runs: what ClearLevel and
// GameOver change (and what they leave), and exactly what Clearlevel_restart puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "gameplay/camera.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"
#include "hub_fixture.h"

namespace game {

namespace {

// Drives whole runs against the fake backend and checks what each ending changes. SetUp brings the
// hub to the menu with a known inventory, play_run_with takes it into a run with a known chain,
// and the mark separates requests sent by the step under test from those sent earlier. Tests then
// call ClearLevel, GameOver or Clearlevel_restart directly and compare panels, components,
// balances and requests.
class HubLifecycle : public HubFixture {
 protected:
  // A logged-in returning player on the main panel, every request so far answered or dropped.
  void SetUp() override {
    // The order is fixed: the first frame sends the login, and its answer sends the inventory
    // request that the next step answers.
    start_game();
    log_in("me");
    // These balances are the baseline for later checks: the game-over test expects playerlevel 1
    // and playerlevel_adjustment 0 to be unchanged.
    answer_inventory({{"CO", 20}, {"LV", 1}, {"LA", 0}});
    sent_before_ = backend.requests().size();
    log_before_ = log_texts().size();
  }
  // Kinds of the requests sent since SetUp (or since the last mark()).
  std::vector<std::string> sent_since_mark() const {
    // The backend lists every request since the start, so the part before the mark is cut off.
    // With seven sent before the mark and nine now, the last two kinds are returned.
    std::vector<std::string> kinds = backend.kinds();
    return {kinds.begin() + static_cast<std::ptrdiff_t>(sent_before_), kinds.end()};
  }
  // Counts from the mark, so sent(0) is the first request after it. Check the number of requests
  // first, as there is no range check here.
  const platform::FakeRequest& sent(size_t n) const { return backend.requests()[sent_before_ + n]; }
  void mark() {
    sent_before_ = backend.requests().size();
    log_before_ = log_texts().size();
  }
  // A run with `ducklings` in the chain, counted by one frame.
  void play_run_with(int ducklings) {
    // A second run in the same test starts from an end panel, and press_start fails unless the
    // main panel is back. Before the first run this changes nothing.
    return_to_main_panel();
    press_start();
    fill_chain(ducklings);
    run_frames(1);
    // Marked last, so requests caused by leaving the panel or starting the run are not charged to
    // the step under test.
    mark();
  }

  size_t sent_before_ = 0;
  size_t log_before_ = 0;
};

TEST_F(HubLifecycle, PressstartLeavesTheMenuAndStartsTheDuck) {
  press_start();
  EXPECT_FALSE(shown(hub().mainpanel_UI));
  EXPECT_TRUE(shown(steering_object));
  EXPECT_TRUE(mother_duck().enabled());
  EXPECT_TRUE(camera_object->get_component<camera>()->enabled());
}

// Spoils the state on purpose, restarts, then checks two groups: what must be reset and what must
// be left alone.
TEST_F(HubLifecycle, RestartRemovesTheOldCourseAndResetsExactlyTheRunState) {
  press_start();
  run_frames(2);  // the trap slots start and place their ducklings and traps
  // A copy of the handles, because the restart fills allprefabs with a new course. The old handles
  // can then be checked for having become empty.
  const std::vector<engine::ObjectRef> old_course = course().allprefabs;
  // 36 matches 30 slots plus the fixture's densities of 3 and 3, so a larger number shows that the
  // slots have placed something too.
  ASSERT_GT(old_course.size(), 36u) << "slots, segments and what the slots placed";

  // Leave everything the way a cleared run with a paid reward leaves it, and more.
  fill_chain(4);
  run_frames(1);
  player_object->transform().set_position({3.0f, 0.7f, 52.0f});
  player_object->transform().set_rotation(engine::quat_from_euler({0.0f, 40.0f, 0.0f}));
  // Both endings are called so that both panels are open and the duck, steering and camera are all
  // switched off before the restart.
  hub().ClearLevel();
  hub().GameOver();
  hub().Reward_UIGroup->set_active(true);
  hub().adx2_button->set_active(false);
  player_object->get_component<engine::BoxCollider>()->set_enabled(false);
  // State the restart must not touch.
  steering().x_axis_difference = 120.0f;
  finish_line->get_component<finishinglineattached>()->i = 4;
  hub().mainpanel_UI->set_active(true);
  // Read after ClearLevel has raised it from 0 to 1, because the new course is sized from the
  // raised value.
  const int32_t cleared = hub().playerlevel_adjustment;

  hub().Clearlevel_restart();
  // Checked before the next frame, since the duck's driver is enabled again and a frame could move
  // her off the start position.
  const glm::vec3 position = player_object->transform().position();
  EXPECT_NEAR(position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(position.y, 0.616f, 1e-5f);
  EXPECT_NEAR(position.z, -10.54f, 1e-5f);
  EXPECT_NEAR(player_object->transform().euler_angles().y, 0.0f, 1e-3f) << "facing straight along the course";
  EXPECT_EQ(hub().duckcount, 0);
  // Destroyed objects go at the end of a frame, so the old handles read as empty only after this
  // one.
  run_frames(1);

  for (const auto& piece : old_course) EXPECT_FALSE(piece) << "no piece of the old course remains";
  ASSERT_FALSE(course().allprefabs.empty());
  for (const auto& piece : course().allprefabs) EXPECT_TRUE(piece);
  EXPECT_EQ(std::count_if(course().allprefabs.begin(), course().allprefabs.end(),
                          [](auto& p) { return p->template get_component<trapattached>() != nullptr; }),
            gamemanager::trap_slot_count(cleared));

  EXPECT_TRUE(mother_duck().LittleDucks.empty());
  EXPECT_EQ(hub().duckcount, 0);
  EXPECT_EQ(text_of(hub().duckscount_ingame), "0");
  EXPECT_TRUE(mother_duck().enabled());
  EXPECT_TRUE(player_object->get_component<engine::BoxCollider>()->enabled());
  EXPECT_TRUE(camera_object->get_component<camera>()->enabled());
  EXPECT_FALSE(shown(hub().ClearlevelUI));
  EXPECT_FALSE(shown(hub().gameover_UI));
  EXPECT_FALSE(shown(hub().Reward_UIGroup));
  EXPECT_TRUE(shown(hub().adx2_button));
  EXPECT_TRUE(shown(steering_object));

  EXPECT_EQ(steering().x_axis_difference, 120.0f) << "steering state is not reset";
  EXPECT_EQ(finish_line->get_component<finishinglineattached>()->i, 4) << "the coin counter is not reset";
  EXPECT_TRUE(shown(hub().mainpanel_UI)) << "the main panel is Pressstart's business";
}

// Destroying a piece leaves its handle in allprefabs, now empty. The restart has to pass over it
// and still lay out a full course of 30 slots, the number for no cleared levels.
TEST_F(HubLifecycle, RestartSkipsCoursePiecesThatAreAlreadyGone) {
  press_start();
  engine::ObjectRef gone = course().allprefabs.front();
  scene.destroy(gone);
  run_frames(1);
  ASSERT_FALSE(gone);
  hub().Clearlevel_restart();
  run_frames(1);
  EXPECT_EQ(std::count_if(course().allprefabs.begin(), course().allprefabs.end(),
                          [](auto& p) { return p->template get_component<trapattached>() != nullptr; }),
            30);
}

TEST_F(HubLifecycle, ClearLevelPaysCountsAndReportsTheChain) {
  struct Case {
    int ducklings;
  };
  // Zero ducklings is a case of its own: the currency request is still expected, with amount 0.
  // The cases share one hub, so coins go from 20 to 20 and then to 27.
  for (Case c : {Case{0}, Case{7}}) {
    SCOPED_TRACE(std::to_string(c.ducklings) + " ducklings");
    play_run_with(c.ducklings);
    // Read inside the loop because the balance and the level count carry over from the previous
    // case.
    const int32_t coins = hub().coins;
    const int32_t cleared = hub().playerlevel_adjustment;

    hub().ClearLevel();

    EXPECT_FALSE(shown(steering_object));
    EXPECT_FALSE(camera_object->get_component<camera>()->enabled());
    EXPECT_TRUE(mother_duck().enabled()) << "she keeps swimming past the line";
    EXPECT_EQ(text_of(hub().ClearlevelUI_duckscountUI), std::to_string(c.ducklings));
    EXPECT_EQ(hub().coins, coins + c.ducklings);
    EXPECT_EQ(hub().playerlevel_adjustment, cleared + 1);
    EXPECT_TRUE(shown(hub().ClearlevelUI));
    EXPECT_TRUE(shown(hub().adx2_button));
    EXPECT_FALSE(shown(hub().tutorial_prize_button_ClearlevelUI));

    const std::vector<std::string> expected = {"currency/add", "currency/add", "statistics/update",
                                               "leaderboard", "leaderboard"};
    // Compares the full list in order, so an extra or missing request fails too. ASSERT stops the
    // test here before sent(n) could index past the end.
    ASSERT_EQ(sent_since_mark(), expected);
    EXPECT_EQ(sent(0).arguments, (nlohmann::json{{"currency", "CO"}, {"amount", c.ducklings}}));
    EXPECT_EQ(sent(1).arguments, (nlohmann::json{{"currency", "LA"}, {"amount", 1}}));
    EXPECT_EQ(sent(2).arguments["updates"],
              nlohmann::json::parse(R"([{"name":"ducks","value":)" + std::to_string(c.ducklings) + "}]"));
  }
}

// One cleared level takes the course from 30 slots to 31.
TEST_F(HubLifecycle, NextCourseHasOneSlotMoreAfterAClear) {
  play_run_with(2);
  hub().ClearLevel();
  return_to_main_panel();
  press_start();
  EXPECT_EQ(std::count_if(course().allprefabs.begin(), course().allprefabs.end(),
                          [](auto& p) { return p->template get_component<trapattached>() != nullptr; }),
            31);
}

// The mirror image of ClearLevel: here the duck stops and the camera stays on, and nothing is sent
// to the backend.
TEST_F(HubLifecycle, GameOverStopsTheDuckAndChangesNoBalance) {
  play_run_with(3);
  const int32_t coins = hub().coins;

  hub().GameOver();

  EXPECT_TRUE(shown(hub().gameover_UI));
  EXPECT_FALSE(shown(steering_object));
  EXPECT_FALSE(mother_duck().enabled());
  EXPECT_TRUE(camera_object->get_component<camera>()->enabled());
  EXPECT_FALSE(shown(hub().tutorial_prize_button_gameoverUI));
  EXPECT_TRUE(sent_since_mark().empty()) << "a lost run sends no balance and no statistic";
  EXPECT_EQ(hub().coins, coins);
  EXPECT_EQ(hub().playerlevel_adjustment, 0);
  EXPECT_EQ(hub().playerlevel, 1);
}

// Adding one to the largest int32_t would overflow, so the counter must stay at 2147483647 while
// the rest of ClearLevel, such as showing its panel, still happens.
TEST_F(HubLifecycle, ClearedLevelsCounterStopsAtTheTopOfItsRange) {
  hub().playerlevel_adjustment = std::numeric_limits<int32_t>::max();
  hub().ClearLevel();
  EXPECT_EQ(hub().playerlevel_adjustment, std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(shown(hub().ClearlevelUI));
}

}  // namespace

}  // namespace game
