// UI components written in a scene file: every field name loads into its component, references
// between UI objects resolve, and the loaded menu works: its button fires, its field takes text.
#include <gtest/gtest.h>

#include "engine/scene_io/scene_loader.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout.h"
#include "ui_fixture.h"

namespace {

// Loads a menu from a scene file and checks it twice: field by field against the expected values,
// and then by using it. The constructor sets the screen size and adds the UI system before it
// loads the scene, so each test starts from a freshly loaded menu. Both tests fetch components by
// object name, so the names in the file and in the tests must agree. The second test runs a frame,
// then sends touches through the scene's input, and typed text through the UI system.
class UiSceneFile : public ::testing::Test {
 protected:
  UiSceneFile() {
    // Must come before the load, since the file's Receiver carries the test-only Counter
    // component.
    ui_test::register_test_components();
    scene.input().set_screen_size({720, 1280});
    ui = &scene.add_system(std::make_unique<engine::UiSystem>(scene));
    const auto loaded = engine::load_scene_file(scene, DUCKTRAIL_TEST_DATA_DIR "/ui_fixtures/menu.json");
    // The message is streamed only when the expectation fails, so error() is not read after a
    // successful load.
    EXPECT_TRUE(loaded) << loaded.error().text();
  }
  template <class T>
  T& component(const char* name) {
    engine::ObjectRef object = scene.find(name);
    // EXPECT rather than ASSERT: a fatal assertion returns void, which a function returning T&
    // cannot do.
    EXPECT_TRUE(object) << name;
    return *object->get_component<T>();
  }

  engine::Scene scene;
  engine::UiSystem* ui = nullptr;
};

TEST_F(UiSceneFile, EveryFieldLoads) {
  auto& canvas = component<engine::Canvas>("Canvas");
  EXPECT_EQ(canvas.reference_resolution, glm::vec2(720, 1280));
  EXPECT_EQ(canvas.match_width_or_height, 1.0f);
  EXPECT_EQ(canvas.sort_order, 3);

  auto& rect = component<engine::RectTransform>("Play");
  EXPECT_EQ(rect.anchor_min, glm::vec2(0.5f, 0));
  EXPECT_EQ(rect.anchor_max, glm::vec2(0.5f, 0));
  EXPECT_EQ(rect.pivot, glm::vec2(0.5f, 0));
  EXPECT_EQ(rect.anchored_position, glm::vec2(0, 100));
  // Both anchors are the same point, so size_delta is the whole size, 400 by 120, with nothing
  // added by stretching.
  EXPECT_EQ(rect.size_delta, glm::vec2(400, 120));

  auto& image = component<engine::Image>("Play");
  EXPECT_EQ(image.color, engine::Color(0.3f, 0.8f, 0.35f, 1));
  EXPECT_EQ(image.corner_radius, 60.0f);
  EXPECT_EQ(image.shadow, 12.0f);
  EXPECT_EQ(image.texture.name, "generated:white");

  auto& button = component<engine::Button>("Play");
  EXPECT_EQ(button.target, scene.find("Receiver"));
  EXPECT_EQ(button.operation, "Hit");
  EXPECT_EQ(button.pressed_color, engine::Color(0.5f, 0.5f, 0.5f, 1));

  auto& text = component<engine::Text>("Label");
  EXPECT_EQ(text.text, "PLAY");
  EXPECT_EQ(text.font_size, 64.0f);
  EXPECT_TRUE(text.bold);
  EXPECT_EQ(text.outline, 3.0f);
  EXPECT_EQ(text.outline_color, engine::Color(0, 0, 0, 0.5f));

  auto& field = component<engine::InputField>("Name");
  EXPECT_EQ(field.text_component, scene.find("Typed"));
  EXPECT_EQ(field.placeholder, scene.find("Hint"));
  EXPECT_EQ(field.character_limit, 25);

  auto& view = component<engine::ScrollView>("List");
  EXPECT_EQ(view.content, scene.find("Rows"));
  EXPECT_EQ(view.scroll_sensitivity, 40.0f);
  EXPECT_FALSE(view.inertia);
  EXPECT_EQ(view.deceleration_rate, 0.2f);

  auto& layout = component<engine::VerticalLayout>("Rows");
  EXPECT_EQ(layout.spacing, 4.0f);
  // Four different values, so a swapped or repeated component would show.
  EXPECT_EQ(layout.padding, glm::vec4(1, 2, 3, 4));
  EXPECT_EQ(layout.child_alignment, "upper_left");
  EXPECT_TRUE(layout.control_child_width);
  EXPECT_TRUE(layout.fit_height);
}

TEST_F(UiSceneFile, LoadedMenuWorks) {
  scene.run_headless_frames(1);
  // The canvas matches the height: 1280 pixels for 1280 units, so the button sits 100 px up.
  const engine::Rect play = component<engine::RectTransform>("Play").world_rect();
  // Anchor and pivot are both bottom centre, so the left edge is 720 / 2 - 400 / 2 = 160.
  EXPECT_EQ(play.min, glm::vec2(160, 100));
  const glm::vec2 at = engine::screen_point_of(component<engine::RectTransform>("Play"));
  scene.input().press(0, at);
  // Press and release reach the same frame, which still counts as one click.
  scene.input().release(0, at);
  scene.run_headless_frames(1);
  EXPECT_EQ(component<ui_test::Counter>("Receiver").calls, std::vector<std::string>{"Hit"});

  // The baseline for the last check: the hint shows until text is typed.
  EXPECT_TRUE(scene.find("Hint")->active_self());
  const glm::vec2 name_at = engine::screen_point_of(component<engine::RectTransform>("Name"));
  scene.input().press(0, name_at);
  scene.input().release(0, name_at);
  scene.run_headless_frames(1);
  // The tap above has to be processed by a frame first, as it picks the field that receives the
  // text. The results are then read without another frame.
  ui->type_text("Quackers");
  EXPECT_EQ(component<engine::Text>("Typed").text, "Quackers");
  EXPECT_FALSE(scene.find("Hint")->active_self());
}

}  // namespace
