// Rewards that arrive after the ad manager's object is gone. Each ad's reward subscription
// reaches the manager through its object's handle, so such a reward is dropped: no log line, no
// payout, nothing touches freed memory, and a new manager that took the old one's place in the
// scene never receives a reward of an ad it did not create.
#include <gtest/gtest.h>

#include <string>

#include "ads/admobmanager.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "hub_fixture.h"

namespace game {

namespace {

class AdsLateReward : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("me");
    answer_inventory({{"LV", 1}});
    ads.last_ad().finish_load();
    press_start();
    fill_chain(4);
    run_frames(1);
    hub().ClearLevel();
    run_frames(1);
  }

  // Destroys the ad manager's object, runs the frame at whose end it goes, and puts a fresh
  // manager in its place (the scene reuses the freed slot), wired to the hub as the old one was.
  void replace_ad_manager() {
    scene.destroy(ad_object);
    run_frames(1);
    ASSERT_FALSE(ad_object) << "the old manager's handle reads as empty once its object is gone";
    successor = scene.create_object("AdManager");
    successor->add_component<admobmanager>().gamemanager = hub_object;
    run_frames(1);  // the successor starts and subscribes to an ad of its own
  }

  engine::ObjectRef successor;
};

TEST_F(AdsLateReward, RewardOfAnyEarlierAdAfterTheManagerIsGonePaysNothing) {
  // Ad 0 is being shown, ad 1 is the next one loading: both subscribed by the old manager.
  hub().adx2_button->get_component<engine::Button>()->click();
  run_frames(1);
  ASSERT_EQ(ads.ad_count(), 2u);
  replace_ad_manager();
  ASSERT_EQ(ads.ad_count(), 3u) << "the successor requested its own ad";

  for (size_t old_ad : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE("ad " + std::to_string(old_ad));
    const size_t log_lines = log_texts().size();
    const size_t requests = backend.requests().size();
    const int32_t coins = hub().coins;
    ads.ad(old_ad).earn_reward({"coins", 5.0});
    run_frames(2);
    EXPECT_EQ(log_texts().size(), log_lines) << "a late reward wrote to the log";
    EXPECT_EQ(backend.requests().size(), requests) << "a late reward was paid";
    EXPECT_EQ(hub().coins, coins);
    EXPECT_FALSE(shown(hub().Reward_UIGroup));
  }

  // The successor's own ad still pays, once.
  ads.ad(2).earn_reward({"coins", 5.0});
  run_frames(1);
  EXPECT_EQ(log_texts().back(), "HandleRewardedAdRewarded event received for 5 coins");
  EXPECT_EQ(hub().coins, 8);
  EXPECT_TRUE(shown(hub().Reward_UIGroup));
}

}  // namespace

}  // namespace game
