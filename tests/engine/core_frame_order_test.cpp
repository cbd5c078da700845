// The order of one frame and the scheduler's time rules, checked by recording what ran.
#include <gtest/gtest.h>

#include <thread>

#include "core_test_components.h"
#include "engine/core/scene.h"

using engine::Scene;
using engine_test::add_recorder;
using engine_test::FixedScheduler;
using engine_test::journal;
using engine_test::Recorder;

namespace {

class FrameOrder : public engine_test::CoreTest {};

TEST_F(FrameOrder, TasksThenStartsThenStepsThenFrameHooksThenSchedules) {
  Recorder& r = add_recorder(scene, "r");
  r.record_frames = true;
  scene.tasks().post([] { journal().push_back("task"); });
  scene.scheduler().schedule_once(r, "Ping", 0.0);
  scene.run_frame(1.0f / 45.0f);
  // 1/45 s holds one 0.02 s step.
  EXPECT_EQ(journal(), (std::vector<std::string>{"task", "r.start", "r.fixed", "r.update", "r.Ping"}));
}

TEST_F(FrameOrder, FixedStepsPerFrameFollowTheAccumulator) {
  Recorder& r = add_recorder(scene, "r");
  r.record_frames = true;
  struct Case {
    float delta;
    int expected_steps;
  };
  // Deltas accumulate: 0.01 runs none, the next 0.01 completes one; 0.05 runs two and keeps 0.01;
  // a 2 s stall is capped at 0.25 s.
  const Case cases[] = {{0.01f, 0}, {0.01f, 1}, {0.05f, 2}, {0.03f, 2}, {2.0f, 12}};
  scene.run_frame(0.0f);
  for (const Case& c : cases) {
    journal().clear();
    scene.run_frame(c.delta);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.fixed"), c.expected_steps) << c.delta;
  }
}

TEST_F(FrameOrder, FiftySecondsHeadlessRunFiftyTimesTwentyFiveSteps) {
  add_recorder(scene, "r");
  scene.run_headless_frames(45 * 50);
  EXPECT_EQ(scene.clock().fixed_step_count(), 2500u);
  EXPECT_NEAR(scene.clock().time(), 50.0, 1e-6);
}

TEST_F(FrameOrder, ScheduleFromPhysicsStepUsesFrameClockAndRunsAfterFrameHooks) {
  auto& s = scene.create_object("s")->add_component<FixedScheduler>();
  s.tag = "s";
  s.repeating = true;
  s.delay = 0.0;
  s.interval = 0.0;
  scene.run_frame(1.0f / 45.0f);
  EXPECT_EQ(journal(), (std::vector<std::string>{"s.schedule", "s.update", "s.Tick"}))
      << "a delay-0 schedule made in a physics step runs in that frame, after its frame hooks";
  journal().clear();
  scene.run_frame(0.1f);  // five physics steps, but a repeating call runs at most once a frame
  EXPECT_EQ(journal(), (std::vector<std::string>{"s.update", "s.Tick"}));
}

TEST_F(FrameOrder, RepeatingScheduleDueTimesAddTheInterval) {
  struct Case {
    const char* name;
    float frame;
    int frames;
    int expected_ticks;
  };
  // Popcoin-like: delay 0, interval 0.2 s. Over 0.9 s of frames the calls fall at 0, 0.2, 0.4,
  // 0.6, 0.8 of the frame clock.
  const Case cases[] = {
      {"45 fps", 1.0f / 45.0f, 41, 5},  // 41 frames = 0.911 s
      {"50 fps", 0.02f, 45, 5},         // 0.90 s
      {"10 fps", 0.1f, 9, 5},           // 0.90 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().clear();
    Scene local;
    Recorder& r = add_recorder(local, "r");
    local.run_frame(c.frame);  // start
    journal().clear();
    local.scheduler().schedule_repeating(r, "Ping", 0.0, 0.2);
    for (int i = 0; i < c.frames; ++i) local.run_frame(c.frame);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "r.Ping"), c.expected_ticks);
  }
}

TEST_F(FrameOrder, OnceScheduleRunsWhenTheFrameClockReachesItsDelay) {
  Recorder& r = add_recorder(scene, "r");
  scene.run_headless_frames(1);
  journal().clear();
  scene.scheduler().schedule_once(r, "Ping", 1.0);
  int frames = 0;
  while (journal().empty() && frames < 100) {
    scene.run_headless_frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 45) << "1 s at 1/45 s frames";
  scene.run_headless_frames(100);
  EXPECT_EQ(journal().size(), 1u);
}

TEST_F(FrameOrder, CancelledAndDestroyedComponentsNeverRun) {
  Recorder& cancelled = add_recorder(scene, "cancelled");
  Recorder& destroyed = add_recorder(scene, "destroyed");
  Recorder& kept = add_recorder(scene, "kept");
  scene.run_headless_frames(1);
  journal().clear();
  for (Recorder* r : {&cancelled, &destroyed, &kept})
    scene.scheduler().schedule_repeating(*r, "Ping", 0.05, 0.05);
  scene.scheduler().cancel(cancelled);
  scene.destroy(destroyed.object().ref());
  scene.run_headless_frames(20);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "cancelled.Ping"), 0);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "destroyed.Ping"), 0);
  EXPECT_GT(std::count(journal().begin(), journal().end(), "kept.Ping"), 5);
}

TEST_F(FrameOrder, UnknownOperationIsRefused) {
  Recorder& r = add_recorder(scene, "r");
  EXPECT_FALSE(scene.scheduler().schedule_once(r, "Nope", 0.0));
  EXPECT_EQ(scene.scheduler().size(), 0u);
}

TEST_F(FrameOrder, TasksPostedFromOtherThreadsRunInPostingOrderOnTheFrame) {
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) scene.tasks().post([i] { journal().push_back(std::to_string(i)); });
  });
  worker.join();
  EXPECT_TRUE(journal().empty()) << "posting never runs a task";
  scene.run_headless_frames(1);
  ASSERT_EQ(journal().size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(journal()[i], std::to_string(i));
}

TEST_F(FrameOrder, TaskPostedByATaskRunsNextFrame) {
  scene.tasks().post([this] {
    journal().push_back("outer");
    scene.tasks().post([] { journal().push_back("inner"); });
  });
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), std::vector<std::string>{"outer"});
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace

namespace {

// A pause of game time, asked for between frames: the paused frames run the frame hooks only,
// with a delta of 0; the frame clock, the steps and the schedules stand still; and once resumed
// the scene goes on exactly as a twin that never paused.
TEST_F(FrameOrder, PausedGameTimeRunsFrameHooksOnlyAndResumesWhereItStopped) {
  Recorder& r = add_recorder(scene, "r");
  r.record_frames = true;
  scene.run_headless_frames(3);
  scene.scheduler().schedule_once(r, "Ping", 0.05);
  scene.scheduler().schedule_repeating(r, "Pong", 0.0, 0.02);
  const double time = scene.clock().time();
  const uint64_t steps = scene.clock().fixed_step_count();

  scene.clock().set_paused(true);
  journal().clear();
  for (int i = 0; i < 5; ++i) {
    scene.run_frame(1.0f / 45.0f);
    EXPECT_TRUE(scene.clock().frame_paused());
    EXPECT_EQ(scene.clock().delta_time(), 0.0f);
    EXPECT_FLOAT_EQ(scene.clock().real_delta_time(), 1.0f / 45.0f) << "what the UI moves by";
  }
  EXPECT_EQ(journal(), std::vector<std::string>(5, "r.update"));
  EXPECT_EQ(scene.clock().time(), time);
  EXPECT_EQ(scene.clock().fixed_step_count(), steps);
  EXPECT_EQ(scene.clock().frame_count(), 8u) << "frames still count";

  // A schedule made during the pause, even with no delay, waits for the pause to end.
  scene.scheduler().schedule_once(r, "Ping", 0.0);
  scene.run_frame(1.0f / 45.0f);
  EXPECT_EQ(journal().back(), "r.update");

  // Resumed: the same frames as a scene that never paused, from where this one stopped.
  Scene twin;
  Recorder& t = add_recorder(twin, "r");
  t.record_frames = true;
  twin.run_headless_frames(3);
  twin.scheduler().schedule_once(t, "Ping", 0.05);
  twin.scheduler().schedule_repeating(t, "Pong", 0.0, 0.02);
  twin.scheduler().schedule_once(t, "Ping", 0.0);
  scene.clock().set_paused(false);
  for (int i = 0; i < 6; ++i) {
    journal().clear();
    scene.run_frame(1.0f / 45.0f);
    const std::vector<std::string> resumed = journal();
    journal().clear();
    twin.run_frame(1.0f / 45.0f);
    EXPECT_EQ(resumed, journal()) << "frame " << i << " after the pause";
    EXPECT_EQ(scene.clock().time(), twin.clock().time());
    EXPECT_EQ(scene.clock().fixed_step_count(), twin.clock().fixed_step_count());
  }
}

}  // namespace
