// "Play again" end to end: the real game on its embedded backend plays a recorded session (the
// tutorial run, its prize and first duck, the menu, an ordinary run) and, once that run has
// ended, a tap where the end-of-run panels put "Play again". The dumped state, just before the
// tap and a little after it, shows the run's panel first and then the next run under way from
// the start, with no menu in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game_process.h"

namespace {

using test::is_active;

const std::string kPlayAgainReplay = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/play_again.replay";
const std::string kPlayAgainDevice = "e2e-play-again-0001";
constexpr float kStartZ = -10.54f;

test::GameRun play_until(int frames, const test::TemporaryFolder& folder) {
  return test::run_game(
      {"--headless", "--replay", kPlayAgainReplay, "--frames", std::to_string(frames), "--seed", "3",
       "--device-id", kPlayAgainDevice, "--data-dir", folder.path().string()},
      folder.path());
}

TEST(PlayAgainEndToEnd, OneTapOnTheEndOfRunPanelStartsTheNextRun) {
  test::TemporaryFolder before_folder;
  const test::GameRun before = play_until(4100, before_folder);
  ASSERT_EQ(before.exit_code, 0) << before.output;
  ASSERT_TRUE(is_active(before.state, "ClearlevelUI") || is_active(before.state, "gameover_UI"))
      << "the ordinary run has not ended before the tap: " << before.state["active"];
  ASSERT_EQ(before.state["playerlevel"], 1) << "the tutorial is over";

  test::TemporaryFolder after_folder;
  const test::GameRun after = play_until(4190, after_folder);
  ASSERT_EQ(after.exit_code, 0) << after.output;
  const auto& active = after.state["active"];
  EXPECT_TRUE(is_active(after.state, "touchmanager")) << "no run is under way: " << active;
  EXPECT_FALSE(is_active(after.state, "ClearlevelUI")) << active;
  EXPECT_FALSE(is_active(after.state, "gameover_UI")) << active;
  EXPECT_FALSE(is_active(after.state, "mainpanel_UI")) << "the menu came up: " << active;
  EXPECT_EQ(after.state["duckcount"], 0);
  EXPECT_EQ(after.state["chain"], 0);
  // She set off from the start about two seconds ago and swims down the new course.
  const float z = after.state["player_position"][2];
  EXPECT_GT(z, kStartZ + 3.0f);
  EXPECT_LT(z, kStartZ + 20.0f);
  EXPECT_EQ(after.state["playerlevel_adjustment"], before.state["playerlevel_adjustment"]);
}

}  // namespace
