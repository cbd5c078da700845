// The run's progress bar: its fill and marker follow the mother duck from her start to the finish
// line, held between empty and full, and the bar shows only while a run is on; on the game's own
// scene it is hidden on the menu, shown once the start button is pressed, and fills as she swims;
// on phone screens of three shapes it stays on screen and clear of the pause button, the duckling
// counter and the coin pill, with its marker at either end.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_layout.h"
#include "gameplay/run_progress.h"
#include "real_scene_run.h"
#include "support/game/fake_services.h"

namespace game {

namespace {

// On top of the fake-service scene this builds only the objects run_progress is pointed at. The
// fill and the marker need a RectTransform because the tests read their anchors; the bar is judged
// by its active flag alone.
class RunProgress : public ::testing::Test, public game_test::FakeServiceScene {
 protected:
  RunProgress() : FakeServiceScene(1) {}
  void SetUp() override {
    duck = scene.create_object("MotherDuck");
    finish = scene.create_object("FinishLine");
    finish->transform().set_position({0.0f, 0.5f, 73.0f});
    steering = scene.create_object("Steering");
    bar = scene.create_object("Bar");
    fill = scene.create_object("Fill", bar);
    marker = scene.create_object("Marker", bar);
    fill->add_component<engine::RectTransform>();
    marker->add_component<engine::RectTransform>();
    // The component sits on an object of its own rather than on the bar: it switches the bar off
    // between runs, and a component on an inactive object would not run to switch it on again.
    auto& progress = scene.create_object("RunProgress")->add_component<run_progress>();
    progress.player = duck;
    progress.finish_line = finish;
    progress.steering = steering;
    progress.bar = bar;
    progress.fill = fill;
    progress.marker = marker;
  }
  // The fill is a child of the bar, so its right anchor is a fraction of the bar's width: 0 is
  // empty, 1 is full.
  float fill_right() const { return fill->get_component<engine::RectTransform>()->anchor_max.x; }
  const engine::RectTransform& marker_rect() const { return *marker->get_component<engine::RectTransform>(); }

  engine::ObjectRef duck, finish, steering, bar, fill, marker;
};

TEST_F(RunProgress, FollowsHerFromTheStartToTheFinishLine) {
  struct Case {
    float z;
    float done;
  };
  // Her start at z -10.54 and the finish at 73 are 83.54 apart, so 31.23, which is 41.77 past the
  // start, is half way. 90 and -14 lie beyond the ends and must clamp. She stands 1.5 off the
  // finish in x and still reaches 1, so only z may count.
  for (const Case& c : {Case{-10.54f, 0.0f}, Case{31.23f, 0.5f}, Case{73.0f, 1.0f}, Case{90.0f, 1.0f},
                        Case{-14.0f, 0.0f}, Case{-10.54f + 83.54f * 0.25f, 0.25f}}) {
    duck->transform().set_position({1.5f, 0.616f, c.z});
    scene.run_headless_frames(1);
    EXPECT_TRUE(bar->active_self());
    EXPECT_NEAR(fill_right(), c.done, 1e-4f) << "z " << c.z;
    EXPECT_NEAR(marker_rect().anchor_min.x, c.done, 1e-4f) << "z " << c.z;
    EXPECT_NEAR(marker_rect().anchor_max.x, c.done, 1e-4f) << "z " << c.z;
  }
}

TEST_F(RunProgress, ShowsOnlyWhileARunIsOn) {
  const float three_quarters = -10.54f + 83.54f * 0.75f;
  duck->transform().set_position({0.0f, 0.616f, three_quarters});
  steering->set_active(false);
  // Taken before any frame has run. She already stands three quarters along, so a component that
  // kept updating the hidden bar would move this to 0.75 and fail the exact comparison below.
  const float before = fill_right();
  scene.run_headless_frames(1);
  EXPECT_FALSE(bar->active_self()) << "between runs";
  EXPECT_EQ(fill_right(), before) << "a hidden bar is left alone";
  steering->set_active(true);
  // One frame is enough both to show the bar and to bring it to her place, with no easing up from
  // the old value.
  scene.run_headless_frames(1);
  EXPECT_TRUE(bar->active_self());
  EXPECT_NEAR(fill_right(), 0.75f, 1e-4f);
}

TEST(RunProgressInTheGame, HiddenOnTheMenuShownAndFillingDuringARun) {
  game_test::RealSceneRun run(1, 3);
  ASSERT_NE(run.hub(), nullptr);
  engine::ObjectRef bar = run.scene.find("RunProgress");
  ASSERT_TRUE(bar);
  auto* progress = bar->get_component<run_progress>();
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(progress->bar && progress->fill && progress->marker && progress->finish_line);
  EXPECT_EQ(progress->player, run.mother_duck());
  // The bar shows while this object is active, so it has to be the very one the hub switches for a
  // run.
  EXPECT_EQ(progress->steering, run.hub()->touchmanager);
  EXPECT_FALSE(progress->bar->active_self()) << "on the menu";

  run.press_start();
  EXPECT_TRUE(progress->bar->active_self());
  EXPECT_NEAR(progress->progress(), 0.0f, 0.01f) << "a run starts at the start";
  // 225 frames are five seconds at 45 frames a second. The bounds below only ask that she has
  // moved on but is not yet half way.
  run.scene.run_headless_frames(45 * 5);
  const float after_five_seconds = progress->progress();
  EXPECT_GT(after_five_seconds, 0.1f);
  EXPECT_LT(after_five_seconds, 0.5f);
  EXPECT_NEAR(progress->fill->get_component<engine::RectTransform>()->anchor_max.x, after_five_seconds,
              0.02f);
}

TEST(RunProgressInTheGame, StaysClearOfThePauseButtonTheDucklingCounterAndTheCoinPill) {
  game_test::RealSceneRun run(1, 3);
  ASSERT_NE(run.hub(), nullptr);
  run.press_start();
  auto* progress = run.scene.find("RunProgress")->get_component<run_progress>();
  ASSERT_NE(progress, nullptr);
  engine::ObjectRef flag = run.scene.find("FinishFlag");
  ASSERT_TRUE(flag);
  struct Neighbour {
    const char* name;
    engine::ObjectRef object;
  };
  const Neighbour neighbours[] = {{"the pause button", run.scene.find("PauseButton")},
                                  {"the duckling counter", run.scene.find("DucklingPill")},
                                  {"the coin pill", run.scene.find("CoinPill")}};
  for (const Neighbour& n : neighbours) ASSERT_TRUE(n.object) << n.name;
  ASSERT_TRUE(neighbours[0].object->active_in_hierarchy()) << "the pause button shows during a run";

  auto rect = [](const engine::ObjectRef& object) {
    return object->get_component<engine::RectTransform>()->world_rect();
  };
  auto& marker = *progress->marker->get_component<engine::RectTransform>();
  // The first two sizes share the 9:16 shape at different scales; the third is taller, 9:19.5.
  for (glm::vec2 screen : {glm::vec2{540, 960}, glm::vec2{720, 1280}, glm::vec2{1080, 2340}}) {
    run.scene.input().set_screen_size(screen);
    for (float done : {0.0f, 1.0f}) {
      const std::string where = std::to_string(static_cast<int>(screen.x)) + "x" +
                                std::to_string(static_cast<int>(screen.y)) +
                                (done > 0.0f ? ", full" : ", empty");
      // The anchors are set by hand and the layout is recomputed without running a frame, so
      // run_progress gets no chance to put the marker back at her real progress.
      marker.anchor_min.x = marker.anchor_max.x = done;
      engine::force_update_canvases(run.scene);
      const engine::Rect whole{{0.0f, 0.0f}, screen};
      for (const engine::ObjectRef& part : {progress->bar, progress->marker, flag}) {
        const engine::Rect shown = rect(part);
        EXPECT_EQ(shown.intersect(whole).size(), shown.size())
            << where << ": " << part->name() << " off screen";
        for (const Neighbour& n : neighbours) {
          const engine::Rect both = shown.intersect(rect(n.object));
          // Less than half a square pixel of overlap is let through, so edges that merely touch do
          // not fail on rounding.
          EXPECT_LT(both.size().x * both.size().y, 0.5f)
              << where << ": " << part->name() << " over " << n.name;
        }
      }
    }
  }
}

}  // namespace

}  // namespace game
