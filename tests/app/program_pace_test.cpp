// The program's pace as the run report tells it: every simulated frame counts, the menus and
// panels between runs and the paused ones included, beside the runs' own frames; the headless
// program prints both figures at exit and its report lines carry the program's totals.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/game/game_program.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "game_process.h"
#include "object_search.h"

namespace {

using test::descendant;

constexpr double kFrame = engine::Clock::kHeadlessFrameDelta;

// A new player's first run starts right after the login; paused, its frames go on while game
// time stands still. They count all the same: each stands for 1/45 s a player would wait.
TEST(ProgramPace, PausedFramesCountAsTheTimeTheyStandFor) {
  test::TemporaryFolder folder;
  app::GameOptions options;
  options.headless = true;
  options.data_dir = (folder.path() / "data").string();
  options.device_id = "program-pace-test-device";
  auto program = app::GameProgram::setup(options);
  ASSERT_TRUE(program) << program.error().message;
  app::GameProgram& game = **program;
  ASSERT_TRUE(game.start());

  for (int i = 0; i < 5; ++i) ASSERT_TRUE(game.frame());
  app::ProgramPace before = game.pace();
  EXPECT_EQ(before.frames, 5u);
  EXPECT_NEAR(before.sim_seconds, 5 * kFrame, 1e-6);
  EXPECT_EQ(before.runs, 0);

  engine::GameObject* pause = descendant(*game.scene().find("UI"), "PauseButton");
  ASSERT_NE(pause, nullptr);
  ASSERT_TRUE(pause->get_component<engine::Button>()->click());
  ASSERT_TRUE(game.frame());
  const double paused_at = game.scene().clock().time();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(game.frame());
  ASSERT_EQ(game.scene().clock().time(), paused_at) << "game time stands still";

  const app::ProgramPace after = game.pace();
  EXPECT_EQ(after.frames, before.frames + 31);
  EXPECT_NEAR(after.sim_seconds, before.sim_seconds + 31 * kFrame, 1e-6);
  EXPECT_EQ(after.run_frames, before.run_frames + 31) << "the paused frames belong to the run";
  EXPECT_GT(after.wall_seconds, 0.0);
  EXPECT_EQ(game.shutdown(), 0);
}

// Two bot runs end to end: the frames on the menus and panels count in the program's totals but
// not in the runs', the last report line holds what the exit line prints, and the program ends
// in the frame its last run ended.
TEST(ProgramPace, TheReportAndTheExitLineCountTheMenusBesideTheRuns) {
  test::TemporaryFolder folder;
  const std::string report = (folder.path() / "runs.jsonl").string();
  const test::GameRun run = test::run_game(
      {"--headless", "--autoplay", "--runs", "2", "--seed", "1", "--report", report}, folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;

  std::vector<nlohmann::json> lines;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  uint64_t run_frames = 0;
  double run_sim = 0.0;
  uint64_t earlier_frames = 0;
  double earlier_wall = 0.0;
  for (const auto& line : lines) {
    SCOPED_TRACE(line.dump());
    run_frames += line["frames"].get<uint64_t>();
    run_sim += line["sim_seconds"].get<double>();
    const uint64_t program_frames = line["program_frames"];
    EXPECT_GT(program_frames, run_frames) << "the menus and panels count too";
    EXPECT_GT(program_frames, earlier_frames);
    EXPECT_NEAR(line["program_sim_seconds"].get<double>(), program_frames * kFrame, 1e-6);
    EXPECT_GT(line["program_wall_seconds"].get<double>(), earlier_wall);
    EXPECT_GE(line["program_wall_seconds"].get<double>(), line["wall_seconds"].get<double>());
    earlier_frames = program_frames;
    earlier_wall = line["program_wall_seconds"];
  }

  // "ducktrail: 48.1 s simulated (2166 frames) in 0.162 s: 297x real time for the whole program;
  //  the 2 runs 31.5 s (1418 frames) in 0.052 s: 606x"
  const std::regex exit_line(
      R"(ducktrail: ([0-9.]+) s simulated \(([0-9]+) frames\) in ([0-9.]+) s: ([0-9]+)x real time for the )"
      R"(whole program; the 2 runs ([0-9.]+) s \(([0-9]+) frames\) in ([0-9.]+) s: ([0-9]+)x)");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.output, found, exit_line)) << run.output;
  EXPECT_EQ(std::stoull(found[2]), earlier_frames) << "no frame after the last run's end";
  EXPECT_NEAR(std::stod(found[1]), earlier_frames * kFrame, 0.05);
  EXPECT_GE(std::stod(found[3]), earlier_wall) << "the whole program's wall time runs to its exit";
  EXPECT_EQ(std::stoull(found[6]), run_frames);
  EXPECT_NEAR(std::stod(found[5]), run_sim, 0.05);
}

}  // namespace
