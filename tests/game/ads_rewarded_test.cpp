// Rewarded ads: the ad manager's start and requests, the watch-ad button with and without a
// loaded ad, the no-ad prompt's time on screen, and the payout: one reward per cleared level
// (also one paid by an ad no longer current), nothing for a reward no cleared level waits for.
#include <gtest/gtest.h>

#include <functional>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "ads/admobmanager.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "hub_fixture.h"

namespace game {

namespace {

class RewardedAds : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("me");
    answer_inventory({{"LV", 1}});
  }
  // A normal run cleared with `ducklings` in the chain.
  void clear_level_with(int ducklings) {
    return_to_main_panel();
    press_start();
    fill_chain(ducklings);
    run_frames(1);
    hub().ClearLevel();
    run_frames(1);
  }
  void press_watch_ad() {
    hub().adx2_button->get_component<engine::Button>()->click();
    run_frames(1);
  }
  // The "CO" adds sent since request index `from`.
  std::vector<int> coin_adds_since(size_t from) const {
    std::vector<int> amounts;
    for (size_t i = from; i < backend.requests().size(); ++i) {
      const auto& request = backend.requests()[i];
      if (request.kind == "currency/add" && request.arguments["currency"] == "CO")
        amounts.push_back(request.arguments["amount"].get<int>());
    }
    return amounts;
  }
};

TEST_F(RewardedAds, StartInitialisesTheNetworkAndLoadsOneAd) {
  EXPECT_EQ(ads.initializations(), std::vector<std::string>{settings.ad_application_id});
  ASSERT_EQ(ads.ad_count(), 1u);
  EXPECT_EQ(ads.ad(0).ad_unit_id(), settings.rewarded_ad_unit_id);
  EXPECT_EQ(ads.ad(0).load_calls(), 1);
  EXPECT_EQ(ads.ad(0).handler_count(), 1u);
}

TEST_F(RewardedAds, ButtonBeforeAnyAdLoadedShowsThePromptAndStartsAFreshLoad) {
  clear_level_with(2);
  press_watch_ad();
  EXPECT_TRUE(shown(noads_prompt));
  EXPECT_EQ(ads.ad(0).show_calls(), 0);
  ASSERT_EQ(ads.ad_count(), 2u);
  EXPECT_TRUE(ads.last_ad().loading());
  EXPECT_EQ(ads.last_ad().load_calls(), 1);
}

TEST_F(RewardedAds, ButtonWithALoadedAdShowsItAndLoadsTheNextAtOnce) {
  ads.last_ad().finish_load();
  clear_level_with(2);
  press_watch_ad();
  EXPECT_EQ(ads.ad(0).show_calls(), 1);
  EXPECT_FALSE(shown(noads_prompt));
  ASSERT_EQ(ads.ad_count(), 2u);
  EXPECT_TRUE(ads.ad(1).loading()) << "the next ad loads while the shown one is on screen";
}

TEST_F(RewardedAds, RewardPaysTheLevelsCoinsAgainAndShowsTheDoubledCount) {
  struct Case {
    int ducklings;
    const char* label;
  };
  for (Case c : {Case{0, "0"}, Case{7, "14"}}) {
    SCOPED_TRACE(std::to_string(c.ducklings) + " ducklings");
    ads.last_ad().finish_load();
    const int32_t coins_before_run = hub().coins;
    clear_level_with(c.ducklings);
    press_watch_ad();
    const size_t sent = backend.requests().size();

    ads.ad(ads.ad_count() - 2).earn_reward({"coins", 10.0});
    run_frames(1);

    EXPECT_EQ(coin_adds_since(sent), std::vector<int>{c.ducklings});
    EXPECT_EQ(hub().coins, coins_before_run + 2 * c.ducklings);
    EXPECT_TRUE(shown(hub().Reward_UIGroup));
    EXPECT_EQ(text_of(hub().ClearlevelUI_RewardduckscountUI), c.label);
    EXPECT_EQ(log_texts().back(), "HandleRewardedAdRewarded event received for 10 coins");
  }
}

// One cleared level, one reward: the watch-ad button goes with the reward, and a further
// reward for the same clear (an ad shown some other way) pays nothing; the next clear offers
// the ad again.
TEST_F(RewardedAds, AClearedLevelPaysOneRewardAndTheButtonComesBackAtTheNextClear) {
  ads.last_ad().finish_load();
  clear_level_with(7);
  press_watch_ad();
  ads.ad(0).earn_reward();
  run_frames(1);
  EXPECT_FALSE(shown(hub().adx2_button)) << "the level's reward is paid";
  EXPECT_EQ(hub().coins, 14);

  ads.last_ad().finish_load();
  ad_manager().UserChoseToWatchAd();  // as if the button could still be pressed
  run_frames(1);
  ASSERT_EQ(ads.ad(1).show_calls(), 1);
  const size_t sent = backend.requests().size();
  ads.ad(1).earn_reward();
  run_frames(1);
  EXPECT_TRUE(coin_adds_since(sent).empty()) << "a second reward for the same clear paid again";
  EXPECT_EQ(hub().coins, 14);
  EXPECT_EQ(text_of(hub().ClearlevelUI_RewardduckscountUI), "14");
  EXPECT_EQ(log_texts().back(), "rewarded ad: no cleared level is waiting for a reward, nothing paid");

  ads.last_ad().finish_load();
  clear_level_with(2);
  EXPECT_TRUE(shown(hub().adx2_button));
  press_watch_ad();
  const size_t next_sent = backend.requests().size();
  ads.ad(2).earn_reward();
  run_frames(1);
  EXPECT_EQ(coin_adds_since(next_sent), std::vector<int>{2});
  EXPECT_EQ(hub().coins, 14 + 4);
}

// A reward that arrives when no cleared level waits for one pays nothing: the next run has begun,
// or has been lost, by the time the ad ends.
TEST_F(RewardedAds, ARewardNoClearedLevelWaitsForPaysNothing) {
  struct Case {
    const char* name;
    std::function<void()> then;
  };
  const Case cases[] = {
      {"the next run began",
       [&] {
         return_to_main_panel();
         press_start();
         fill_chain(3);
       }},
      {"the next run was lost",
       [&] {
         return_to_main_panel();
         press_start();
         hub().GameOver();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ads.last_ad().finish_load();
    clear_level_with(5);
    press_watch_ad();
    c.then();
    run_frames(1);
    const size_t sent = backend.requests().size();
    const int32_t coins = hub().coins;
    ads.ad(ads.ad_count() - 2).earn_reward();
    run_frames(1);
    EXPECT_TRUE(coin_adds_since(sent).empty());
    EXPECT_EQ(hub().coins, coins);
    EXPECT_FALSE(shown(hub().Reward_UIGroup));
    if (!shown(hub().gameover_UI)) hub().GameOver();  // the run in progress ends
  }
}

TEST_F(RewardedAds, NoAdPromptGoesAfterAFewSecondsOrAtTheNextTap) {
  clear_level_with(2);
  press_watch_ad();
  ASSERT_TRUE(shown(noads_prompt));
  run_frames(static_cast<int>(admobmanager::kNoAdPromptSeconds * 45) - 3);
  EXPECT_TRUE(shown(noads_prompt)) << "up long enough to be read";
  run_frames(4);
  EXPECT_FALSE(shown(noads_prompt));

  // The release of the tap that asked again does not take the prompt away; the next tap does.
  const glm::vec2 somewhere{100.0f, 100.0f};
  scene.input().press(0, somewhere);
  run_frames(1);
  ad_manager().UserChoseToWatchAd();  // as the button does at the release
  scene.input().release(0, somewhere);
  run_frames(1);
  ASSERT_TRUE(shown(noads_prompt));
  run_frames(10);
  EXPECT_TRUE(shown(noads_prompt));
  scene.input().press(0, somewhere);
  run_frames(1);
  EXPECT_FALSE(shown(noads_prompt)) << "the next tap takes it away";
  scene.input().release(0, somewhere);
  run_frames(1);
}

TEST_F(RewardedAds, RewardTypeAndAmountOnlyChangeTheLogLine) {
  struct Case {
    platform::Reward reward;
    const char* line;
  };
  const Case cases[] = {
      {{"", 1.0}, "HandleRewardedAdRewarded event received for 1 "},
      {{"coins", 2.5}, "HandleRewardedAdRewarded event received for 2.5 coins"},
      {{"gems", 1000000.0}, "HandleRewardedAdRewarded event received for 1000000 gems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ads.last_ad().finish_load();
    clear_level_with(4);
    press_watch_ad();
    const size_t sent = backend.requests().size();
    const int32_t coins = hub().coins;
    ads.ad(ads.ad_count() - 2).earn_reward(c.reward);
    run_frames(1);
    EXPECT_EQ(log_texts().back(), c.line);
    EXPECT_EQ(coin_adds_since(sent), std::vector<int>{4});
    EXPECT_EQ(hub().coins, coins + 4);
    EXPECT_EQ(text_of(hub().ClearlevelUI_RewardduckscountUI), "8");
  }
}

TEST_F(RewardedAds, RewardOfAnAdReplacedByTheNextRequestStillPays) {
  ads.last_ad().finish_load();
  clear_level_with(3);
  press_watch_ad();
  ad_manager().RequestRewardedAd();  // a further replacement while the first ad is on screen
  ASSERT_EQ(ads.ad_count(), 3u);

  ads.ad(0).earn_reward({"coins", 1.0});
  run_frames(1);
  EXPECT_TRUE(shown(hub().Reward_UIGroup));
  EXPECT_EQ(text_of(hub().ClearlevelUI_RewardduckscountUI), "6");
  EXPECT_EQ(hub().coins, 6);
}

TEST_F(RewardedAds, RestartHidesTheRewardGroupAndShowsTheAdButtonAgain) {
  ads.last_ad().finish_load();
  clear_level_with(1);
  press_watch_ad();
  ads.ad(0).earn_reward();
  run_frames(1);
  ASSERT_TRUE(shown(hub().Reward_UIGroup));
  ASSERT_FALSE(shown(hub().adx2_button));
  return_to_main_panel();
  press_start();
  EXPECT_FALSE(shown(hub().Reward_UIGroup));
  EXPECT_TRUE(shown(hub().adx2_button));
}

}  // namespace

}  // namespace game
