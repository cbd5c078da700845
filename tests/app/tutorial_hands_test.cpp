// The tutorial's two hand cursors seen from outside, end to end: the real game on its embedded
// backend plays a recorded tutorial run whose finger lifts long before the run ends (so the
// run's hand shows again), the prize, a duck bought, the menu and an ordinary run; the dumped
// state lists the objects a player can see. Neither hand is among them once the tutorial is over,
// in that session or the next start's menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game_process.h"

namespace {

using test::is_active;

const std::string kTutorialHandsReplay =
    std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/tutorial_hands.replay";
const std::string kTutorialHandsDevice = "e2e-tutorial-hands-0001";

TEST(TutorialHandsEndToEnd, NeitherHandIsSeenAfterTheTutorial) {
  struct Moment {
    const char* label;
    int frames;
    const char* also_active;  // what shows that the moment is the one meant
    bool run_hand_expected;
  };
  const Moment moments[] = {
      {"tutorial run, finger lifted", 30, "touchmanager", true},
      {"menu after the tutorial", 2300, "mainpanel_UI", false},
      {"the next run", 2500, "touchmanager", false},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.label);
    test::TemporaryFolder folder;
    const test::GameRun run = test::run_game(
        {"--headless", "--replay", kTutorialHandsReplay, "--frames", std::to_string(m.frames), "--seed", "3",
         "--device-id", kTutorialHandsDevice, "--data-dir", folder.path().string()},
        folder.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(is_active(run.state, m.also_active)) << run.state["active"];
    EXPECT_EQ(is_active(run.state, "tutorial_handcursor"), m.run_hand_expected) << run.state["active"];
    EXPECT_FALSE(is_active(run.state, "tutorial_handcursorgroup")) << run.state["active"];
    if (m.run_hand_expected) continue;
    EXPECT_EQ(run.state["playerlevel"], 1) << "the tutorial is over";
    EXPECT_EQ(run.state["unlocked_ducks"].size(), 1u) << "the prize bought a duck";

    // The next start of the game on this profile: a returning player's menu.
    const test::GameRun next = test::run_game({"--headless", "--frames", "120", "--device-id",
                                               kTutorialHandsDevice, "--data-dir", folder.path().string()},
                                              folder.path());
    ASSERT_EQ(next.exit_code, 0) << next.output;
    ASSERT_TRUE(is_active(next.state, "mainpanel_UI")) << next.state["active"];
    EXPECT_FALSE(is_active(next.state, "tutorial_handcursor")) << next.state["active"];
    EXPECT_FALSE(is_active(next.state, "tutorial_handcursorgroup")) << next.state["active"];
  }
}

}  // namespace
