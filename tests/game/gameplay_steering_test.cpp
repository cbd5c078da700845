// Touch steering: the heading follows the total horizontal drag of the first finger over all its
// touches, clamped (offset to +-600, angle to +-75), with the debug labels and the tutorial's
// start-on-first-touch and hand cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/math/rotation.h"
#include "engine/ui/text.h"
#include "game/game_components.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "hub_fixture.h"

namespace game {

namespace {

class Steering : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::register_engine_components();
    register_game_components();
    scene.log().set_echo_to_stderr(false);
    duck = scene.create_object("MotherDuck");
    duck->add_component<player>().set_enabled(false);
    steering_object = scene.create_object("Steering");
    auto& s = steering_object->add_component<touchmanager>();
    s.textlogger_current = label("current");
    s.textlogger_start = label("start");
    s.textlogger_dif = label("dif");
    s.player = duck;
    s.touchcontrolfield_width = 400.0f;
    cursor = scene.create_object("HandCursor");
    cursor->set_active(false);
    s.tutorial_handcursor = cursor;
    scene.run_headless_frames(1);
  }

  engine::ObjectRef label(const std::string& name) {
    engine::ObjectRef object = scene.create_object(name);
    object->add_component<engine::Text>();
    return object;
  }
  std::string text(const engine::ObjectRef& object) const {
    return object->get_component<engine::Text>()->text;
  }
  touchmanager& steering() const { return *steering_object->get_component<touchmanager>(); }
  float heading() const { return engine::heading_degrees(duck->transform().rotation()); }

  // Each touch event gets a frame of its own, as a finger on a phone would.
  void press(float x, float y = 500.0f) { scene.input().press(0, {x, y}), frame(); }
  void move(float x, float y = 500.0f) { scene.input().move(0, {x, y}), frame(); }
  void release(float x, float y = 500.0f) { scene.input().release(0, {x, y}), frame(); }
  void frame() { scene.run_headless_frames(1); }

  engine::Scene scene;
  engine::ObjectRef duck, steering_object, cursor;
};

// The sequence of drags on a 400-pixel control field, from a fresh start.
TEST_F(Steering, DragsAddUpAndClampIndependently) {
  struct Step {
    const char* what;
    char action;  // p press, m move, r release
    float x;
    float offset;
    float angle;
    float base;
  };
  const Step steps[] = {
      {"press", 'p', 100, 0, 0, 0},
      {"drag 200 right", 'm', 300, 200, 37.5f, 0},
      {"lift", 'r', 300, 200, 37.5f, 200},
      {"press again", 'p', 100, 200, 37.5f, 200},
      {"another 200 right", 'm', 300, 400, 75, 200},
      {"lift", 'r', 300, 400, 75, 400},
      {"press", 'p', 100, 400, 75, 400},
      {"300 right: offset stops at 600", 'm', 400, 600, 75, 400},
      {"100 back: base 400 + drag 200 is still 600", 'm', 300, 600, 75, 400},
      {"lift", 'r', 300, 600, 75, 600},
      {"press", 'p', 500, 600, 75, 600},
      {"100 left: 500, angle still at its limit", 'm', 400, 500, 75, 600},
      {"300 left: 300 turns the duck back", 'm', 200, 300, 56.25f, 600},
      {"1000 left: -400 is already fully left", 'm', -500, -400, -75, 600},
      {"1400 left: the offset stops at -600", 'm', -900, -600, -75, 600},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.action == 'p') press(s.x);
    if (s.action == 'm') move(s.x);
    if (s.action == 'r') release(s.x);
    EXPECT_FLOAT_EQ(steering().x_axis_difference, s.offset);
    EXPECT_FLOAT_EQ(steering().steering_angle(), s.angle);
    EXPECT_NEAR(heading(), s.angle, 1e-3f);
    EXPECT_FLOAT_EQ(steering().oldxdiff, s.base);
  }
}

TEST_F(Steering, TapWithoutMovingKeepsTheHeadingAndSavesTheSameBase) {
  press(100), move(250), release(250);  // offset 150
  const float before = heading();
  press(50), release(50);
  EXPECT_FLOAT_EQ(steering().x_axis_difference, 150.0f);
  EXPECT_FLOAT_EQ(steering().oldxdiff, 150.0f);
  EXPECT_NEAR(heading(), before, 1e-4f);
}

TEST_F(Steering, CanceledTouchDoesNotSaveItsBase) {
  press(100), move(200), release(200);  // base 100
  press(100), move(300);                // offset 300
  scene.input().cancel(0, {300, 500}), frame();
  EXPECT_FLOAT_EQ(steering().oldxdiff, 100.0f);
  press(100), move(150);  // jumps back to the saved base plus the new drag
  EXPECT_FLOAT_EQ(steering().x_axis_difference, 150.0f);
  EXPECT_NEAR(heading(), 150.0f / 400.0f * 75.0f, 1e-3f);
}

TEST_F(Steering, OnlyTheFirstFingerSteers) {
  press(100), move(200);
  scene.input().press(1, {50, 500}), frame();
  scene.input().move(1, {550, 500}), frame();
  scene.input().release(1, {550, 500}), frame();
  EXPECT_FLOAT_EQ(steering().x_axis_difference, 100.0f);
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(200.0, 500.0)Stationary");
}

// When the first touch changes to another finger, that finger starts a touch of its own: its
// base point is where it was when it became the first touch (a move in that frame counts), and
// the offset goes on from where the last finger left it.
TEST_F(Steering, AnotherFingerBecomingTheFirstTouchStartsFromItsOwnPoint) {
  struct Step {
    const char* what;
    int finger;
    char action;  // p press, m move, r release, c cancel
    float x;
    float offset;
    float base;
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the first finger lifts, the second stays",
       {{"finger 0 down", 0, 'p', 100, 0, 0},
        {"finger 0 drags 200 right", 0, 'm', 300, 200, 0},
        {"finger 1 down", 1, 'p', 50, 200, 0},
        {"finger 1 moves: not the first touch", 1, 'm', 80, 200, 0},
        {"finger 0 lifts", 0, 'r', 300, 200, 200},
        {"finger 1 drags 100 right from its own point", 1, 'm', 180, 300, 200},
        {"finger 1 lifts", 1, 'r', 180, 300, 300},
        {"the next touch goes on from there", 0, 'p', 400, 300, 300},
        {"and drags 100 left", 0, 'm', 300, 200, 300}}},
      {"the first finger lifts near the clamp",
       {{"finger 0 down", 0, 'p', 0, 0, 0},
        {"finger 0 drags 510 right", 0, 'm', 510, 510, 0},
        {"finger 1 down far to the right", 1, 'p', 1000, 510, 0},
        {"finger 0 lifts", 0, 'r', 510, 510, 510},
        {"finger 1 moves 10 right: no jump to the clamp", 1, 'm', 1010, 520, 510}}},
      {"a finger goes down at a lower index than the steering one",
       {{"finger 1 down alone", 1, 'p', 100, 0, 0},
        {"finger 1 drags 200 right", 1, 'm', 300, 200, 0},
        {"finger 0 down: the first touch now", 0, 'p', 500, 200, 200},
        {"finger 0 drags 50 right", 0, 'm', 550, 250, 200},
        {"finger 1 moves: not the first touch", 1, 'm', 400, 250, 200},
        {"finger 0 lifts", 0, 'r', 550, 250, 250},
        {"finger 1 drags 20 right from where it was", 1, 'm', 420, 270, 250},
        {"and 30 more", 1, 'm', 450, 300, 250}}},
      {"the first finger is cancelled: its drag is not kept",
       {{"finger 0 down", 0, 'p', 100, 0, 0},
        {"finger 0 drags 200 right", 0, 'm', 300, 200, 0},
        {"finger 1 down", 1, 'p', 50, 200, 0},
        {"finger 0 cancelled", 0, 'c', 300, 200, 0},
        {"finger 1 drags 100 right: the saved base plus its own drag", 1, 'm', 150, 100, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    steering().x_axis_difference = 0.0f;
    steering().oldxdiff = 0.0f;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      const glm::vec2 at{s.x, 500.0f};
      if (s.action == 'p') scene.input().press(s.finger, at);
      if (s.action == 'm') scene.input().move(s.finger, at);
      if (s.action == 'r') scene.input().release(s.finger, at);
      if (s.action == 'c') scene.input().cancel(s.finger, at);
      frame();
      EXPECT_FLOAT_EQ(steering().x_axis_difference, s.offset);
      EXPECT_FLOAT_EQ(steering().oldxdiff, s.base);
      EXPECT_NEAR(heading(), std::clamp(s.offset / 400.0f * 75.0f, -75.0f, 75.0f), 1e-3f);
    }
    for (int finger : {0, 1}) scene.input().release(finger, {0, 500});
    frame(), frame();
  }
}

TEST_F(Steering, LabelsShowEachStepWithATouchAndStayWithout) {
  press(123.44f, 456.06f);
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(123.4, 456.1)Began");
  EXPECT_EQ(text(steering().textlogger_start), "touch started(123.4, 456.1)");
  EXPECT_EQ(text(steering().textlogger_dif), "x axis difference:0");
  move(85.94f, 300.0f);
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(85.9, 300.0)Moved");
  EXPECT_EQ(text(steering().textlogger_dif), "x axis difference:-37.5");
  release(85.94f, 300.0f);
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(85.9, 300.0)Ended");
  const std::string current = text(steering().textlogger_current);
  scene.run_headless_frames(5);
  EXPECT_EQ(text(steering().textlogger_current), current) << "no finger: labels stay";
}

// A finger held still shows the same values step after step; a label that something else wrote
// to meanwhile, or a label put in another's place, still gets the steering's text at the next step.
TEST_F(Steering, LabelsWrittenByOthersOrReplacedShowTheTouchAgainAtTheNextStep) {
  press(100.0f, 400.0f);
  move(160.0f, 400.0f);
  frame();  // the finger holds still
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(160.0, 400.0)Stationary");
  steering().textlogger_current->get_component<engine::Text>()->text = "written by someone else";
  steering().textlogger_dif = label("another dif");
  frame();
  EXPECT_EQ(text(steering().textlogger_current), "touch pos:(160.0, 400.0)Stationary");
  EXPECT_EQ(text(steering().textlogger_start), "touch started(100.0, 400.0)");
  EXPECT_EQ(text(steering().textlogger_dif), "x axis difference:60");
}

// The heading is set every step, not only when it changes: a turn by other code while the finger
// holds still is undone at the next step.
TEST_F(Steering, AnUnchangedHeadingIsStillSetEveryStep) {
  press(100);
  move(300);
  ASSERT_NEAR(heading(), 37.5f, 1e-3f);
  duck->transform().set_rotation(engine::quat_from_euler({0.0f, -20.0f, 0.0f}));
  frame();
  EXPECT_NEAR(heading(), 37.5f, 1e-3f);
}

TEST_F(Steering, SeveralPhysicsStepsInOneFrameGiveTheSameResultAsOne) {
  press(100);
  scene.input().move(0, {300, 500});
  const uint64_t steps_before = scene.clock().fixed_step_count();
  scene.run_frame(0.05f);  // two or more physics steps read the same touch
  ASSERT_GE(scene.clock().fixed_step_count() - steps_before, 2u);
  EXPECT_FLOAT_EQ(steering().x_axis_difference, 200.0f);
  EXPECT_NEAR(heading(), 37.5f, 1e-3f);
}

TEST_F(Steering, NothingRunsWhileTheSteeringObjectIsInactive) {
  steering_object->set_active(false);
  press(100), move(400), release(400);
  EXPECT_FLOAT_EQ(steering().x_axis_difference, 0.0f);
  EXPECT_NEAR(heading(), 0.0f, 1e-4f);
}

TEST_F(Steering, TutorialStartsTheDuckAtTheFirstTouchAndTogglesTheHandCursor) {
  steering().tutorialmode = true;
  cursor->set_active(true);
  frame();
  EXPECT_FALSE(duck->get_component<player>()->enabled()) << "she waits for the first touch";
  press(100);
  EXPECT_TRUE(duck->get_component<player>()->enabled());
  EXPECT_FALSE(cursor->active_self());
  move(200);
  EXPECT_FALSE(cursor->active_self());
  release(200);
  EXPECT_TRUE(cursor->active_self());
  press(200);
  EXPECT_FALSE(cursor->active_self());
  steering().tutorialmode = false;
  release(200);
  EXPECT_FALSE(cursor->active_self()) << "outside the tutorial the cursor is left alone";
}

TEST(SteeringFormat, PointsAndOffsets) {
  EXPECT_EQ(format_touch_point({0.0f, 1919.96f}), "(0.0, 1920.0)");
  EXPECT_EQ(format_touch_point({-3.25f, 7.0f}), "(-3.2, 7.0)");
  for (auto [value, expected] :
       {std::pair{250.0f, "250"}, {-37.5f, "-37.5"}, {600.0f, "600"}, {123.4567f, "123.4567"}, {0.1f, "0.1"}})
    EXPECT_EQ(format_general(value), expected) << value;
}

}  // namespace

namespace {

// Across runs, on the hub's scene: the restart faces the duck straight down the course, but the
// drag offset survives, so the first touch of the next run turns her straight back.
class SteeringAcrossRuns : public HubFixture {};

TEST_F(SteeringAcrossRuns, FirstTouchOfTheNextRunRestoresTheLastHeading) {
  start_game();
  press_start();
  auto heading = [&] { return engine::heading_degrees(player_object->transform().rotation()); };
  scene.input().press(0, {100, 400}), run_frames(1);
  scene.input().move(0, {250, 400}), run_frames(1);
  scene.input().release(0, {250, 400}), run_frames(1);
  const float steered = 150.0f / steering().touchcontrolfield_width * 75.0f;
  ASSERT_NEAR(heading(), steered, 1e-3f);

  hub().Clearlevel_restart();
  run_frames(1);
  EXPECT_NEAR(heading(), 0.0f, 1e-3f) << "the restart faces her along the course";
  scene.input().press(0, {300, 400}), run_frames(1);
  EXPECT_NEAR(heading(), steered, 1e-3f) << "the offset of the last run still holds";
}

}  // namespace

}  // namespace game
