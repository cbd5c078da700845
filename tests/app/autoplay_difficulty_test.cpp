// How the course plays for someone who steers, end to end: the real game program on its
// embedded backend (real server, fresh SQLite database each time), played by the autoplay bot
// through touches only, seed after seed. A new player's first run is the tutorial, which must
// stay winnable; a new player's first twenty runs climb from the tutorial's 30 trap slots to
// the denser courses of later levels.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

// The runs of one headless autoplay session: its --report lines.
std::vector<nlohmann::json> play(int runs, int seed) {
  test::TemporaryFolder folder;
  const auto report = folder.path() / "runs.jsonl";
  const test::GameRun game = test::run_game({"--headless", "--autoplay", "--runs", std::to_string(runs),
                                             "--seed", std::to_string(seed), "--report", report.string()},
                                            folder.path());
  EXPECT_EQ(game.exit_code, 0) << game.output;
  std::vector<nlohmann::json> lines;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  EXPECT_EQ(static_cast<int>(lines.size()), runs) << game.output;
  return lines;
}

bool cleared(const nlohmann::json& run) { return run["result"] == "cleared"; }

TEST(AutoplayDifficulty, TheTutorialIsClearedInNearlyEverySeed) {
  int cleared_runs = 0;
  for (int seed = 1; seed <= 6; ++seed) {
    const std::vector<nlohmann::json> runs = play(1, seed);
    if (!runs.empty() && cleared(runs.front())) ++cleared_runs;
  }
  std::cout << "tutorial, steered by the bot: cleared in " << cleared_runs << " of 6 seeds\n";
  EXPECT_GE(cleared_runs, 5);
}

TEST(AutoplayDifficulty, ANewPlayerClearsSixteenOfTwentyRunsWithThreeDucklings) {
  const std::vector<nlohmann::json> runs = play(20, 1);
  int cleared_runs = 0, with_three = 0;
  std::string outcomes;
  for (const nlohmann::json& run : runs) {
    if (cleared(run)) ++cleared_runs;
    if (cleared(run) && run["ducklings"].get<int>() >= 3) ++with_three;
    outcomes += (cleared(run) ? " C" : " X") + std::to_string(run["ducklings"].get<int>());
  }
  std::cout << "new player, 20 runs, seed 1:" << outcomes << " (C cleared, X game over; ducklings)\n";
  EXPECT_GE(with_three, 16) << "cleared " << cleared_runs << ":" << outcomes;
}

}  // namespace
