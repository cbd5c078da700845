// The game's own scene drawn in a real window (Xvfb + Mesa) with stepped frames of 1/45 s over the
// unit-test services: the grant screen hides whatever it opens over (the store's title, the
// tutorial's cover and hand under the new duck), and a long name stays inside the name field
// (off the "Set name" button), its label (off "Find me") and its row of the list (off the
// value). Checked by the pixels of whole frames and of screen regions.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/render/window.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/gamemanager.h"
#include "support/game/fake_services.h"

namespace {

using engine::RgbaImage;

// The real scene in the suite's window, logged in as a returning player with no coins.
struct GameScreen : game_test::FakeServiceScene {
  GameScreen(engine::Window& window) : FakeServiceScene(7, "game-screens-device-0001"), window(window) {
    window.install(scene);
    scene.add_system(std::make_unique<engine::UiSystem>(scene));
  }
  bool load() {
    const auto loaded =
        engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
    EXPECT_TRUE(loaded) << loaded.error().text();
    for (const engine::ObjectRef& root : scene.root_objects())
      if (!hub) hub = root->get_component<game::gamemanager>();
    if (!loaded || !hub) return false;
    draw(1);
    backend.succeed(backend.last("login/device").index, platform::LoginResult{"player", false});
    draw(1);
    backend.succeed(backend.last("inventory").index, platform::Inventory{{}, {{"LV", 3}}});
    draw(1);
    return true;
  }
  // Frames of exactly 1/45 s, drawn; the pixels of the last one.
  RgbaImage draw(int frames) {
    for (int i = 0; i < frames; ++i) {
      window.begin_frame();
      scene.run_frame(engine::Clock::kHeadlessFrameDelta, true);
      window.present();
    }
    return window.read_pixels();
  }

  engine::Window& window;
  game::gamemanager* hub = nullptr;
};

class GameScreens : public ::testing::Test {
 protected:
  static bool has_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }
  static void SetUpTestSuite() {
    if (!has_display()) return;
    engine::WindowOptions options;
    options.hidden = true;
    auto opened = engine::Window::open(options);
    ASSERT_TRUE(opened) << opened.error().message;
    window_ = opened->release();
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_NE(window_, nullptr);
  }

  // Pixels whose colour differs from the other image's by more than `tolerance` in a channel.
  static int differing_pixels(const RgbaImage& a, const RgbaImage& b, int tolerance = 2) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    int differing = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
      for (size_t channel = 0; channel < 3; ++channel) {
        if (std::abs(int{a.rgba[i + channel]} - int{b.rgba[i + channel]}) > tolerance) {
          ++differing;
          break;
        }
      }
    }
    return differing;
  }

  static inline engine::Window* window_ = nullptr;
};

// Opened over the tutorial's store (its title, the cover, the hand) or over the main panel, the
// grant screen draws the same frame: nothing behind it shows through.
TEST_F(GameScreens, GrantScreenHidesWhatItOpensOver) {
  RgbaImage over_store, over_menu;
  {
    GameScreen screen(*window_);
    ASSERT_TRUE(screen.load());
    screen.hub->tutorial_prizebutton_pressed();  // the store under its cover, 100 coins to spend
    screen.draw(2);
    screen.hub->BuyDuck();
    ASSERT_TRUE(screen.hub->GrantDuckScreen->active_self());
    over_store = screen.draw(3);
  }
  {
    GameScreen screen(*window_);
    ASSERT_TRUE(screen.load());
    screen.draw(2);
    screen.hub->GrantDuck();
    over_menu = screen.draw(3);
  }
  EXPECT_EQ(differing_pixels(over_store, over_menu), 0);
}

// 25 of the widest letter: cut at the field's edge while shown and while edited, none of it on
// the "Set name" button beside the field.
TEST_F(GameScreens, ALongNameStaysInsideTheNameField) {
  GameScreen screen(*window_);
  ASSERT_TRUE(screen.load());
  screen.hub->OpenLeaderboardPanel();
  engine::ObjectRef field_object = screen.scene.find("NameField");
  engine::ObjectRef button_object = screen.scene.find("SetNameButton");
  ASSERT_TRUE(field_object && button_object);
  auto* field = field_object->get_component<engine::InputField>();
  const RgbaImage empty = screen.draw(2);
  field->set_text(std::string(25, 'W'));
  ASSERT_EQ(field->text().size(), 25u);

  const engine::Rect f = field_object->get_component<engine::RectTransform>()->world_rect();
  const engine::Rect b = button_object->get_component<engine::RectTransform>()->world_rect();
  ASSERT_LE(f.max.x, b.min.x) << "the field and the button side by side";
  // From the field's right edge across the button, at the field's height.
  const auto changed_right_of_field = [&](const RgbaImage& image) {
    int changed = 0;
    for (int y = static_cast<int>(f.min.y) + 2; y < static_cast<int>(f.max.y) - 2; ++y)
      for (int x = static_cast<int>(f.max.x) + 2; x < static_cast<int>(b.max.x); ++x)
        if (image.pixel(x, y) != empty.pixel(x, y)) ++changed;
    return changed;
  };
  const auto inked_in_field = [&](const RgbaImage& image) {
    int changed = 0;
    for (int y = static_cast<int>(f.min.y); y < static_cast<int>(f.max.y); ++y)
      for (int x = static_cast<int>(f.min.x); x < static_cast<int>(f.max.x); ++x)
        if (image.pixel(x, y) != empty.pixel(x, y)) ++changed;
    return changed;
  };

  const RgbaImage shown = screen.draw(2);
  EXPECT_GT(inked_in_field(shown), 200) << "the name is drawn";
  EXPECT_EQ(changed_right_of_field(shown), 0) << "the name runs out of its field";
  screen.scene.system<engine::UiSystem>()->focus(field);
  const RgbaImage editing = screen.draw(2);
  EXPECT_EQ(changed_right_of_field(editing), 0) << "the name runs out of its field while edited";
  screen.scene.system<engine::UiSystem>()->focus(nullptr);

  // Accepted: the name label beside "Find me", and the own row of the list.
  screen.hub->UpdateDisplayName_LeaderboardUI();
  screen.backend.succeed(screen.backend.last("profile/display-name").index, field->text());
  screen.draw(1);
  screen.backend.succeed(screen.backend.last("leaderboard").index,
                         std::vector<platform::LeaderboardEntry>{{"player", field->text(), 0, 7}});
  const RgbaImage named = screen.draw(3);
  ASSERT_TRUE(screen.hub->leaderboard_snapmyrect);
  // Ink of a name (dark, or the own row's red) on the light panel, the orange button, the
  // highlighted row.
  const auto dark_in = [&](const RgbaImage& image, engine::Rect box) {
    int dark = 0;
    for (int y = static_cast<int>(box.min.y) + 2; y < static_cast<int>(box.max.y) - 2; ++y)
      for (int x = static_cast<int>(box.min.x) + 2; x < static_cast<int>(box.max.x) - 2; ++x)
        if (image.pixel(x, y).g < 0.45f) ++dark;  // the names: dark or red ink
    return dark;
  };
  const auto rect_of = [](engine::GameObject& object) {
    return object.get_component<engine::RectTransform>()->world_rect();
  };
  engine::ObjectRef find_me = screen.scene.find("FindMeButton");
  ASSERT_TRUE(find_me);
  EXPECT_GT(dark_in(named, rect_of(*screen.hub->UIdisplayname)), 200) << "the name label is drawn";
  EXPECT_EQ(dark_in(named, rect_of(*find_me)), 0) << "the name label runs into Find me";
  engine::GameObject& row = *screen.hub->leaderboard_snapmyrect;
  const engine::Rect name_cell = rect_of(row.transform().child(0).object());
  const engine::Rect value_cell = rect_of(row.transform().child(2).object());
  const engine::Rect between{{name_cell.max.x, value_cell.min.y},
                             {value_cell.max.x - value_cell.size().x * 0.4f, value_cell.max.y}};
  EXPECT_GT(dark_in(named, name_cell), 200) << "the own row's name is drawn";
  EXPECT_EQ(dark_in(named, between), 0) << "the own row's name runs into its value";
}

}  // namespace
