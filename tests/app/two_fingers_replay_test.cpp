// Two fingers on the real game, end to end: a replay drives finger 0 and finger 1 through the
// tutorial run (on the embedded backend) and the dumped heading of the mother duck shows that the
// second finger, once it is the first touch, steers on from where the first one left the drag
// instead of being measured against the first finger's starting point.
#include <gtest/gtest.h>

#include <string>

#include "game_process.h"

namespace {

const std::string kTwoFingersReplay = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/two_fingers.replay";

// The scene's steering turns the duck 75 degrees for a drag of 320 pixels.
double heading_for_offset(double offset) { return offset / 320.0 * 75.0; }

TEST(TwoFingersEndToEnd, TheSecondFingerSteersOnFromTheFirstFingersOffset) {
  struct Moment {
    const char* label;
    int frames;
    double offset;
  };
  const Moment moments[] = {
      {"finger 0 has dragged 100 right", 34, 100},
      {"finger 0 lifted, finger 1 still", 37, 100},
      {"finger 1 dragged 20 right", 45, 120},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.label);
    test::TemporaryFolder folder;
    const test::GameRun run = test::run_game(
        {"--headless", "--replay", kTwoFingersReplay, "--frames", std::to_string(m.frames), "--seed", "3",
         "--device-id", "e2e-two-fingers-0001", "--data-dir", folder.path().string()},
        folder.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NEAR(run.state["player_heading"].get<double>(), heading_for_offset(m.offset), 0.01);
  }
}

}  // namespace
