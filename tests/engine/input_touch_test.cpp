// Touch phases as physics steps see them: began and ended are never lost, a held finger is
// stationary, every step of one frame sees the same touches.
#include <gtest/gtest.h>

#include "engine/input/touch_input.h"

using engine::TouchInput;
using engine::TouchPhase;

namespace {

// Runs one frame of bookkeeping: returns the phase the frame's steps would see (or nothing).
std::optional<TouchPhase> frame(TouchInput& input, int steps) {
  input.begin_frame();
  std::optional<TouchPhase> seen;
  if (input.touch_count() > 0) seen = input.touch(0).phase;
  input.end_fixed_steps(steps);
  return seen;
}

TEST(TouchInput, PhasesOfAPressDragRelease) {
  TouchInput input;
  input.press(0, {100, 200});
  EXPECT_EQ(frame(input, 1), TouchPhase::began);
  EXPECT_EQ(frame(input, 1), TouchPhase::stationary);
  input.move(0, {150, 200});
  EXPECT_EQ(frame(input, 1), TouchPhase::moved);
  EXPECT_EQ(input.touches()[0].position, glm::vec2(150, 200));
  input.release(0, {150, 200});
  EXPECT_EQ(frame(input, 1), TouchPhase::ended);
  EXPECT_EQ(frame(input, 1), std::nullopt);
}

TEST(TouchInput, BeganAndEndedCarryOverFramesWithoutSteps) {
  TouchInput input;
  input.press(0, {10, 10});
  input.release(0, {10, 10});  // a tap shorter than a frame
  EXPECT_EQ(frame(input, 0), TouchPhase::began);
  EXPECT_EQ(frame(input, 0), TouchPhase::began) << "not seen by a step yet";
  EXPECT_EQ(frame(input, 2), TouchPhase::began);
  EXPECT_EQ(frame(input, 1), TouchPhase::ended);
  EXPECT_EQ(frame(input, 1), std::nullopt);
}

TEST(TouchInput, MovesAfterBeganShowNextFrameAtTheLatestPosition) {
  TouchInput input;
  input.press(0, {0, 0});
  input.move(0, {5, 0});
  input.move(0, {9, 0});
  EXPECT_EQ(frame(input, 1), TouchPhase::began);
  EXPECT_EQ(input.touches()[0].position, glm::vec2(0, 0)) << "began reports where the touch began";
  EXPECT_EQ(frame(input, 1), TouchPhase::moved);
  EXPECT_EQ(input.touches()[0].position, glm::vec2(9, 0));
}

TEST(TouchInput, CancelIsReportedAndFrameEventsListInjections) {
  TouchInput input;
  input.press(0, {1, 1});
  input.cancel(0, {2, 2});
  input.begin_frame();
  ASSERT_EQ(input.frame_events().size(), 2u);
  EXPECT_EQ(input.frame_events()[1].phase, TouchPhase::canceled);
  input.end_fixed_steps(1);
  EXPECT_EQ(frame(input, 1), TouchPhase::canceled);
}

TEST(TouchInput, PhaseNamesAreTheDisplayedWords) {
  EXPECT_STREQ(engine::touch_phase_name(TouchPhase::began), "Began");
  EXPECT_STREQ(engine::touch_phase_name(TouchPhase::moved), "Moved");
  EXPECT_STREQ(engine::touch_phase_name(TouchPhase::stationary), "Stationary");
  EXPECT_STREQ(engine::touch_phase_name(TouchPhase::ended), "Ended");
  EXPECT_STREQ(engine::touch_phase_name(TouchPhase::canceled), "Canceled");
}

}  // namespace

namespace {

// Frames of paused game time: what a finger did reaches no physics step; a finger still down
// when the pause ends begins where it is then, and one lifted during the pause is forgotten.
TEST(TouchInput, NothingDoneDuringAPauseReachesTheSteps) {
  struct Case {
    const char* what;
    bool lifted;  // the finger is up by the end of the pause
    std::vector<std::optional<TouchPhase>> after;
  };
  const Case cases[] = {
      {"tap during the pause", true, {std::nullopt}},
      {"pressed and dragged, held past the pause", false, {TouchPhase::began, TouchPhase::stationary}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchInput input;
    input.press(0, {10, 10});
    input.move(0, {200, 10});
    if (c.lifted) input.release(0, {200, 10});
    for (int paused_frames = 0; paused_frames < 2; ++paused_frames) {
      input.begin_frame();
      input.hold_through_pause();
    }
    for (const auto& expected : c.after) {
      input.begin_frame();
      std::optional<TouchPhase> seen;
      if (input.touch_count() > 0) {
        seen = input.touch(0).phase;
        EXPECT_EQ(input.touch(0).position, glm::vec2(200, 10)) << "where the finger is now";
      }
      EXPECT_EQ(seen, expected);
      input.end_fixed_steps(1);
    }
  }
}

}  // namespace
