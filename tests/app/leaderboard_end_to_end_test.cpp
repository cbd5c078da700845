// The leaderboard panel's rows as the dumped state shows them, end to end: the real game on its
// embedded backend (real server, real SQLite database, which answers a read sent together with
// a write before that write commits). A new player is on the board with 0 right after the first
// login, and after seeded autoplay clears the own row holds the sum of every clear's ducklings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

// The dumped leaderboard's own rows.
std::vector<nlohmann::json> own_rows(const nlohmann::json& state) {
  std::vector<nlohmann::json> own;
  for (const auto& row : state["leaderboard"])
    if (row["own"] == true) own.push_back(row);
  return own;
}

TEST(LeaderboardEndToEnd, ANewPlayerIsOnTheBoardWithZeroAfterTheFirstLogin) {
  test::TemporaryFolder folder;
  const test::GameRun run =
      test::run_game({"--headless", "--frames", "90", "--device-id", "e2e-board-new-player-0001",
                      "--data-dir", folder.path().string()},
                     folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(test::log_contains(run.state, "stat successfully initiated")) << run.state["log"];
  const std::vector<nlohmann::json> own = own_rows(run.state);
  ASSERT_EQ(own.size(), 1u) << run.state["leaderboard"];
  EXPECT_EQ(own[0]["value"], 0);
  EXPECT_EQ(own[0]["rank"], 1) << "alone on a new database";
  EXPECT_EQ(own[0]["name"], " (ME)") << "no display name yet";
}

TEST(LeaderboardEndToEnd, AfterClearsTheOwnRowShowsTheNewTotal) {
  test::TemporaryFolder folder;
  const std::string report = (folder.path() / "runs.jsonl").string();
  // About eight runs; the last frame falls in the middle of the run after the last clear.
  const test::GameRun run =
      test::run_game({"--headless", "--autoplay", "--frames", "12000", "--seed", "5", "--report", report,
                      "--device-id", "e2e-board-clears-0001", "--data-dir", folder.path().string()},
                     folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;

  int total = 0, clears = 0, last_clear = 0;
  std::ifstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json result = nlohmann::json::parse(line);
    if (result["result"] != "cleared") continue;
    ++clears;
    last_clear = result["ducklings"];
    total += last_clear;
  }
  ASSERT_GE(clears, 3) << run.output;
  ASSERT_GT(last_clear, 0) << "a last clear that saves no duckling cannot tell a stale page";

  const std::vector<nlohmann::json> own = own_rows(run.state);
  ASSERT_EQ(own.size(), 1u) << run.state["leaderboard"];
  EXPECT_EQ(own[0]["value"], total) << "the sum of " << clears << " clears, the last with " << last_clear;
  EXPECT_EQ(run.state["leaderboard"].size(), 1u) << "one player, one row";
}

}  // namespace
