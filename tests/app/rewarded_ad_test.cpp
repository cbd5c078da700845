// Watching a rewarded ad after a cleared level, end to end: a recorded session (the tutorial run,
// its prize and first duck, then a normal run) followed by taps on the clear-level panel's
// watch-ad button, played into the real game with its simulated ad network and embedded backend.
// The first tap shows an ad, which plays to the end while the second tap lands on it; the ad is
// closed, and two more taps where the button was find it gone: the level paid its reward.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_process.h"

namespace {

const std::string kRewardedAdReplay = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/rewarded_ad.replay";
const std::string kRewarded = "HandleRewardedAdRewarded event received for 1 coins";

TEST(RewardedAdEndToEnd, WatchingAnAdPaysTheLevelsCoinsAgainOnce) {
  test::TemporaryFolder folder;
  const test::GameRun run =
      test::run_game({"--headless", "--replay", kRewardedAdReplay, "--frames", "4100", "--seed", "3",
                      "--device-id", "e2e-rewarded-ad-0001", "--data-dir", folder.path().string()},
                     folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const int ducklings = run.state["duckcount"];
  ASSERT_GT(ducklings, 0);
  EXPECT_TRUE(test::log_contains(run.state, kRewarded));
  const auto& active = run.state["active"];
  EXPECT_NE(std::find(active.begin(), active.end(), "Reward_UIGroup"), active.end());
  EXPECT_EQ(std::find(active.begin(), active.end(), "adx2_button"), active.end())
      << "the watch-ad button stays on screen after the level's reward";

  // The level paid its ducklings once at the finish and once more for the ad, however often
  // the player taps afterwards.
  const std::string paid = "successfully added user currency name: CO amount " + std::to_string(ducklings);
  int payments_after_reward = 0, payments_before = 0, rewards = 0;
  for (const auto& line : run.state["log"]) {
    if (line == kRewarded) ++rewards;
    if (line == paid) ++(rewards > 0 ? payments_after_reward : payments_before);
  }
  EXPECT_GE(payments_before, 1);
  EXPECT_EQ(rewards, 1) << "another ad was shown for the same level";
  EXPECT_EQ(payments_after_reward, 1);
}

}  // namespace
