// A new player's whole first session, end to end: the real game program with its embedded
// backend (real server, real SQLite database in a temporary folder), played by the autoplay bot
// through touches only; then a second start of the game on the same device.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_process.h"

namespace {

using test::owned_store_button;

using test::is_active;

TEST(FirstSession, TutorialPrizeFirstDuckAndTheNextStart) {
  test::TemporaryFolder folder;
  const std::vector<std::string> profile = {"--device-id", "e2e-first-session-0001", "--data-dir",
                                            folder.path().string()};
  auto with_profile = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), profile.begin(), profile.end());
    return arguments;
  };

  // First start: the tutorial run, its prize, a purchase, the grant screen, then one more run.
  const test::GameRun first =
      test::run_game(with_profile({"--headless", "--autoplay", "--runs", "2", "--seed", "5"}), folder.path());
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(first.state.is_object()) << first.output;
  EXPECT_EQ(first.state["playerlevel"], 1) << "the tutorial run grants the first level";
  EXPECT_TRUE(test::log_contains(first.state, "successfully added user currency name: LV amount 1"));
  EXPECT_TRUE(test::log_contains(first.state, "successfully added user currency name: CO amount 100"))
      << "the tutorial prize";
  EXPECT_TRUE(test::log_contains(first.state, "successfully decreased CO by 100")) << first.state["log"];
  const int bought = owned_store_button(first.state);
  ASSERT_NE(bought, 0) << "a duck was bought and unlocked in the store";
  EXPECT_EQ(first.state["player_skin"], "generated:skin" + std::to_string(bought)) << "the new duck is worn";

  // Second start on the same device: no tutorial, the same coins, the duck, the skin.
  const test::GameRun second = test::run_game(with_profile({"--headless", "--frames", "240"}), folder.path());
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(second.state["playerlevel"], 1);
  EXPECT_TRUE(is_active(second.state, "mainpanel_UI"));
  EXPECT_FALSE(is_active(second.state, "touchmanager")) << "the tutorial is given once per account";
  EXPECT_EQ(second.state["coins"], first.state["coins"]);
  EXPECT_EQ(second.state["playerlevel_adjustment"], first.state["playerlevel_adjustment"]);
  EXPECT_EQ(owned_store_button(second.state), bought);
  EXPECT_EQ(second.state["player_skin"], "generated:skin" + std::to_string(bought));
}

TEST(FirstSession, GameStartsAndPlaysWhenTheBackendIsUnreachable) {
  test::TemporaryFolder folder;
  // Nothing listens on this port: the login is tried again all along, reads fail, the run's
  // writes wait in the outbox, and the game plays on without a profile, not waiting for them.
  const test::GameRun run = test::run_game(
      {"--headless", "--autoplay", "--runs", "1", "--seed", "2", "--backend-url", "http://127.0.0.1:1"},
      folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(test::log_contains(run.state, "Login Failure.")) << "the login is not given up";
  EXPECT_NE(run.output.find("backend: /login/device failed (could not connect to http://127.0.0.1:1); trying "
                            "again in"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("while the backend cannot be reached; frames go on without waiting for it"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.state["playerlevel"], 0);
}

}  // namespace
