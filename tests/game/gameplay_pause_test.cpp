// The pause of a run in the game's own scene: the pause button (shown only while a run is on)
// and the app losing the player's attention both pause it; while paused no physics step runs, no
// scheduled call comes due, the steering does not turn the duck whatever the finger does, and
// the run's sounds stand still; Resume goes on exactly where the run stopped, frame for frame as
// a twin run that never paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/app_interruptions.h"
#include "engine/math/rotation.h"
#include "engine/ui/button.h"
#include "game/gamemanager.h"
#include "gameplay/pausemenu.h"
#include "gameplay/touchmanager.h"
#include "run_scene.h"

namespace game {
namespace {

using game_test::descendant;
using game_test::RunScene;

// What the run looks like from outside: where the duck is and heads, the steering's drag, the
// clock and the step count.
struct RunState {
  glm::vec3 position;
  float heading;
  float drag;
  double time;
  uint64_t steps;
  size_t chain;
  friend bool operator==(const RunState&, const RunState&) = default;
};

RunState state_of(RunScene& run) {
  const auto* steering = run.hub->touchmanager->get_component<touchmanager>();
  return RunState{
      run.duck().transform().position(),    engine::heading_degrees(run.duck().transform().rotation()),
      steering->x_axis_difference,          run.scene.clock().time(),
      run.scene.clock().fixed_step_count(), static_cast<size_t>(run.hub->duckcount)};
}

std::ostream& operator<<(std::ostream& out, const RunState& s) {
  return out << "position (" << s.position.x << ", " << s.position.y << ", " << s.position.z << ") heading "
             << s.heading << " drag " << s.drag << " time " << s.time << " steps " << s.steps;
}

TEST(RunPause, NothingMovesWhilePausedAndResumeGoesOnWhereItStopped) {
  struct Case {
    const char* how;
    bool by_interruption;  // else the pause button
    int frames_before_it_holds;
  };
  const Case cases[] = {
      {"the pause button", false, 0},
      {"the window lost the focus", true, 1},  // the pause menu hears of it in that frame's hooks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RunScene run, twin;
    run.start_and_steer();
    twin.start_and_steer();
    ASSERT_EQ(state_of(run), state_of(twin));
    ASSERT_TRUE(run.pause_button().active_self()) << "shown during the run";
    ASSERT_GT(run.scene.clock().fixed_step_count(), 0u);

    if (c.by_interruption)
      run.scene.extension<engine::AppInterruptions>().note();
    else
      ASSERT_TRUE(run.pause_button().get_component<engine::Button>()->click());
    run.scene.run_headless_frames(c.frames_before_it_holds);
    twin.scene.run_headless_frames(c.frames_before_it_holds);
    ASSERT_TRUE(run.pause->paused());
    EXPECT_TRUE(run.pause_panel().active_self());
    EXPECT_FALSE(run.pause_button().active_self()) << "no pause button over the pause panel";
    const RunState stopped = state_of(run);
    ASSERT_EQ(stopped, state_of(twin));

    // Paused: a drag and a tap on the panel, a schedule due soon; nothing of the run moves.
    ASSERT_TRUE(run.scene.scheduler().schedule_once(*run.pause, "Resume", 0.05));
    run.scene.input().press(0, {100, 500});
    for (int frame = 0; frame < 30; ++frame) {
      if (frame == 3) run.scene.input().move(0, {500, 500});
      if (frame == 6) run.scene.input().release(0, {500, 500});
      if (frame == 9) run.scene.input().press(0, {270, 200});
      if (frame == 10) run.scene.input().release(0, {270, 200});
      run.scene.run_headless_frames(1);
      ASSERT_EQ(state_of(run), stopped) << "paused frame " << frame;
    }
    EXPECT_TRUE(run.pause->paused()) << "the scheduled Resume did not come due";
    EXPECT_TRUE(run.scene.scheduler().has_pending(*run.pause));
    EXPECT_EQ(run.sounds.asked().back(), "paused");

    // Resume: from here on the run and its twin, which never paused, are the same frame by frame.
    ASSERT_TRUE(descendant(run.pause_panel(), "ResumeButton")->get_component<engine::Button>()->click());
    EXPECT_FALSE(run.pause_panel().active_self());
    EXPECT_TRUE(run.pause_button().active_self());
    EXPECT_EQ(run.sounds.asked().back(), "resumed");
    for (int frame = 0; frame < 90; ++frame) {
      run.scene.run_headless_frames(1);
      twin.scene.run_headless_frames(1);
      ASSERT_EQ(state_of(run), state_of(twin)) << "frame " << frame << " after Resume";
    }
    EXPECT_FALSE(run.scene.scheduler().has_pending(*run.pause)) << "its time came after the pause";
    EXPECT_FALSE(run.pause->paused());
  }
}

TEST(RunPause, OnlyARunPausesAndTheButtonShowsOnlyDuringOne) {
  RunScene run;
  EXPECT_FALSE(run.pause_button().active_self()) << "the menu has no pause button";
  run.scene.extension<engine::AppInterruptions>().note();
  run.scene.run_headless_frames(1);
  EXPECT_FALSE(run.pause->paused()) << "the menus need no pause";
  run.pause->Pause();
  EXPECT_FALSE(run.pause->paused());
  EXPECT_FALSE(run.scene.clock().paused());

  run.start_and_steer();
  EXPECT_TRUE(run.pause_button().active_self());
  EXPECT_FALSE(run.pause->paused()) << "an interruption before the run is not kept for it";
  run.hub->GameOver();
  run.scene.run_headless_frames(1);
  EXPECT_FALSE(run.pause_button().active_self()) << "the run is over";
  const std::vector<std::string> asked = run.sounds.asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "paused"), 0);
}

}  // namespace
}  // namespace game
