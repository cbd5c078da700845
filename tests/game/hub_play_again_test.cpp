// "Play again" on the game's own scene, tapped through the UI as a player would: after a game
// over and after a cleared level the button starts the next run at once (no menu in between) on
// a new course, with the mother duck back at the start and everything the restart resets reset,
// and it does so run after run. At the end of the tutorial run neither panel offers it (the
// prize takes its place), so a tap where it would be starts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "game/gamemanager.h"
#include "gameplay/camera.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"
#include "real_scene_run.h"

namespace game {

namespace {

using game_test::RealSceneRun;

constexpr glm::vec3 kStart{0.0f, 0.616f, -10.54f};

enum class End { game_over, cleared };
const char* name_of(End end) { return end == End::game_over ? "game over" : "level cleared"; }

// The game's scene for a player who has cleared `levels_cleared` levels, with the UI taking taps.
struct TappableRun : RealSceneRun {
  TappableRun(uint64_t seed, int32_t levels_cleared) : RealSceneRun(seed, levels_cleared) {
    scene.add_system(std::make_unique<engine::UiSystem>(scene));
  }
  gamemanager& h() { return *hub(); }
  engine::GameObject& duck() { return *mother_duck(); }
  engine::GameObject& panel_of(End end) {
    return end == End::game_over ? *h().gameover_UI : *h().ClearlevelUI;
  }

  // Ends the run under way as the course would: the duck is put just before the trigger volume
  // of one of the course's lasting traps, or of the finish line, and swims into it.
  void end_run(End end) {
    engine::ObjectRef target;
    if (end == End::game_over) {
      const auto traps = course_objects_with<lastedtrapsattached>();
      ASSERT_FALSE(traps.empty()) << "the course has no lasting trap";
      target = traps.front();
    } else {
      target = scene.find("FinishLine");
    }
    ASSERT_TRUE(target);
    const auto* box = dynamic_cast<const engine::BoxCollider*>(engine::first_collider(*target));
    ASSERT_NE(box, nullptr);
    // The volume's middle across the river and its near face, from its corners in the world.
    const glm::mat4 world = target->transform().world_matrix();
    float low_x = 1e9f, high_x = -1e9f, near_z = 1e9f;
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
      const glm::vec4 p = world * glm::vec4(box->center + sign * box->size * 0.5f, 1.0f);
      low_x = std::min(low_x, p.x), high_x = std::max(high_x, p.x), near_z = std::min(near_z, p.z);
    }
    duck().transform().set_position({0.5f * (low_x + high_x), kStart.y, near_z - 0.8f});
    ASSERT_EQ(swim(90), end == End::game_over ? Outcome::game_over : Outcome::cleared);
  }

  // A finger down and up on the middle of the element, one frame each, as a tap in the window.
  void tap(engine::GameObject& element) {
    engine::force_update_canvases(scene);
    const glm::vec2 at = engine::screen_point_of(*element.get_component<engine::RectTransform>());
    scene.input().press(0, at);
    scene.run_headless_frames(1);
    scene.input().release(0, at);
    scene.run_headless_frames(1);
  }
};

// The panel's "Play again" button (the one calling Clearlevel_restart), or nullptr.
engine::GameObject* play_again_on(engine::GameObject& panel) {
  if (auto* button = panel.get_component<engine::Button>();
      button && button->operation == "Clearlevel_restart")
    return &panel;
  for (engine::Transform* child : panel.transform().children())
    if (engine::GameObject* found = play_again_on(child->object())) return found;
  return nullptr;
}

TEST(PlayAgain, StartsTheNextRunAtOnceOnANewCourseRunAfterRun) {
  TappableRun run(5, 2);
  ASSERT_NE(run.hub(), nullptr);
  gamemanager& hub = run.h();
  run.press_start();
  for (End end : {End::game_over, End::cleared, End::game_over}) {
    SCOPED_TRACE(name_of(end));
    run.end_run(end);
    if (::testing::Test::HasFatalFailure()) return;
    engine::GameObject* button = play_again_on(run.panel_of(end));
    ASSERT_NE(button, nullptr) << "the panel has no Play again";
    ASSERT_TRUE(button->active_in_hierarchy());
    const std::vector<engine::ObjectRef> old_course = hub.spawner->get_component<spawner>()->allprefabs;
    const int32_t levels_cleared = hub.playerlevel_adjustment;

    run.tap(*button);

    EXPECT_FALSE(run.panel_of(end).active_self());
    EXPECT_FALSE(hub.mainpanel_UI->active_self()) << "the menu came up between the runs";
    EXPECT_TRUE(hub.touchmanager->active_self()) << "steering is off";
    EXPECT_TRUE(run.duck().get_component<player>()->enabled()) << "she does not swim";
    EXPECT_TRUE(run.duck().get_component<engine::BoxCollider>()->enabled());
    EXPECT_TRUE(hub.Camera->get_component<camera>()->enabled());
    EXPECT_EQ(hub.duckcount, 0);
    EXPECT_TRUE(run.duck().get_component<player>()->LittleDucks.empty());
    EXPECT_LT(run.duck().transform().position().z, kStart.z + 1.0f) << "she is not back at the start";
    EXPECT_NEAR(run.duck().transform().position().x, kStart.x, 0.3f);

    // A new course, laid out for the levels cleared so far; nothing of the old one is left.
    for (const engine::ObjectRef& piece : old_course)
      EXPECT_FALSE(piece) << "a piece of the old course is left";
    EXPECT_EQ(run.course_objects_with<trapattached>().size(),
              static_cast<size_t>(gamemanager::trap_slot_count(levels_cleared)));

    // She swims down the new course.
    const float z = run.duck().transform().position().z;
    run.scene.run_headless_frames(45);
    EXPECT_GT(run.duck().transform().position().z, z + 2.0f);
  }
  EXPECT_EQ(hub.playerlevel_adjustment, 3) << "the level cleared in between counts";
}

TEST(PlayAgain, IsNotOfferedAtTheEndOfTheTutorialRun) {
  for (End end : {End::game_over, End::cleared}) {
    SCOPED_TRACE(name_of(end));
    TappableRun tutorial(5, 0);
    ASSERT_NE(tutorial.hub(), nullptr);
    gamemanager& hub = tutorial.h();
    // A first-time player's run, which starts at the first touch.
    hub.SetFirstLogin();
    tutorial.tap(*hub.touchmanager->get_component<touchmanager>()->tutorial_handcursor);
    ASSERT_TRUE(tutorial.duck().get_component<player>()->enabled());
    tutorial.end_run(end);
    if (::testing::Test::HasFatalFailure()) return;

    engine::GameObject* button = play_again_on(tutorial.panel_of(end));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->active_in_hierarchy()) << "Play again is offered after the tutorial run";
    const engine::ObjectRef& prize =
        end == End::game_over ? hub.tutorial_prize_button_gameoverUI : hub.tutorial_prize_button_ClearlevelUI;
    EXPECT_TRUE(prize->active_in_hierarchy());

    // A tap where the button sits on other panels starts no run (the prize lies there).
    tutorial.tap(*button);
    EXPECT_TRUE(tutorial.panel_of(end).active_self());
    EXPECT_FALSE(hub.touchmanager->active_self());
  }
}

}  // namespace

}  // namespace game
