// The demo scene in assets/: it loads, and its duck falls through the trigger gate exactly once
// and comes to rest on the solid ground.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/scene_io/scene_loader.h"
#include "physics_test_components.h"

TEST(DemoScene, DuckFallsThroughTheGateOnceAndLands) {
  engine::register_engine_components();
  physics_test::register_components();
  physics_test::entries().clear();
  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  auto loaded =
      engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/demo.json");
  ASSERT_TRUE(loaded) << loaded.error().text();
  engine::ObjectRef duck = scene.find("Duck");
  engine::ObjectRef gate = scene.find("Gate");
  ASSERT_TRUE(duck && gate);
  gate->add_component<physics_test::EntryListener>();
  duck->add_component<physics_test::EntryListener>();
  scene.run_headless_frames(135);  // three seconds
  EXPECT_EQ(physics_test::entries(), (std::vector<std::string>{"Gate<Duck", "Duck<Gate"}));
  EXPECT_NEAR(duck->transform().position().y, 0.25f, 0.05f) << "rests on the ground box";
  engine::ObjectRef post = scene.find("PostLeft");
  ASSERT_TRUE(post) << "an instance of the post template";
  ASSERT_EQ(post->transform().child_count(), 1u);
  EXPECT_EQ(post->transform().child(0).object().name(), "Cap");
}
