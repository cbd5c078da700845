// Watching a rewarded ad after a cleared level, end to end: a recorded session (the tutorial run,
// its prize and first duck, then a normal run) followed by taps on the clear-level panel's
// watch-ad button, played into the real game with its simulated ad network and embedded backend.
// The first tap finds no ad (the network's seeded no-fill); the second shows one to the end.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_process.h"

namespace {

const std::string kReplay = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/rewarded_ad.replay";

TEST(RewardedAdEndToEnd, WatchingAnAdPaysTheLevelsCoinsAgain) {
  test::TemporaryFolder folder;
  const test::GameRun run =
      test::run_game({"--headless", "--replay", kReplay, "--frames", "3600", "--seed", "3", "--device-id",
                      "e2e-rewarded-ad-0001", "--data-dir", folder.path().string()},
                     folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const int ducklings = run.state["duckcount"];
  ASSERT_GT(ducklings, 0);
  EXPECT_TRUE(test::log_contains(run.state, "HandleRewardedAdRewarded event received for 1 coins"));
  const auto& active = run.state["active"];
  EXPECT_NE(std::find(active.begin(), active.end(), "Reward_UIGroup"), active.end());

  // The level paid its ducklings once at the finish and once more for the ad.
  const std::string paid = "successfully added user currency name: CO amount " + std::to_string(ducklings);
  int payments_after_reward = 0, payments_before = 0;
  bool rewarded = false;
  for (const auto& line : run.state["log"]) {
    if (line == "HandleRewardedAdRewarded event received for 1 coins") rewarded = true;
    if (line == paid) ++(rewarded ? payments_after_reward : payments_before);
  }
  EXPECT_GE(payments_before, 1);
  EXPECT_EQ(payments_after_reward, 1);
}

}  // namespace
