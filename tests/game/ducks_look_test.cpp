// The ducks as the player sees them, on the game's own scene: a skin chosen in the store is worn
// by the whole mother duck (body, head and both wings, the wings keeping their darker tint), by
// the duck idling on the main menu and, for a granted duck, by the whole showcase duck. The menu
// duck shows with the main panel only, stands on screen between the title and the buttons'
// card on phones of three shapes, and bobs and turns gently while the menu is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_layout.h"
#include "game/gamemanager.h"
#include "real_scene_run.h"
#include "run_scene.h"

namespace game {

namespace {

using game_test::descendant;
using game_test::RealSceneRun;

std::string skin_of(engine::GameObject& part) {
  auto* renderer = part.get_component<engine::MeshRenderer>();
  return renderer ? renderer->shared_material().texture("_MainTex").name : "(no renderer)";
}

class DucksLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(run.hub(), nullptr);
    menu_duck = descendant(*run.hub()->mainpanel_UI, "MenuDuck");
    ASSERT_NE(menu_duck, nullptr) << "no duck on the main menu";
  }
  // The parts of a duck model that wear the skin.
  static std::vector<engine::GameObject*> skinned_parts(engine::GameObject& model) {
    std::vector<engine::GameObject*> parts;
    for (const char* name : {"Body", "Head", "WingL", "WingR"}) {
      engine::GameObject* part = descendant(model, name);
      EXPECT_NE(part, nullptr) << model.name() << " has no " << name;
      if (part) parts.push_back(part);
    }
    return parts;
  }
  engine::GameObject& mother_model() { return *run.hub()->player; }

  RealSceneRun run{3, 1};
  engine::GameObject* menu_duck = nullptr;
};

TEST_F(DucksLook, AChosenSkinIsWornByEveryPartOfTheDuckAndByTheMenuDuck) {
  struct Case {
    const char* label;
    void (gamemanager::*press)();
    std::string skin;
  };
  const Case cases[] = {{"duck 3", &gamemanager::pressstorebutton_duck3, "generated:skin3"},
                        {"duck 7", &gamemanager::pressstorebutton_duck7, "generated:skin7"},
                        {"duck 0", &gamemanager::pressstorebutton_duck0, "generated:skin0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    (run.hub()->*c.press)();
    run.scene.run_headless_frames(1);
    for (engine::GameObject* model : {&mother_model(), menu_duck})
      for (engine::GameObject* part : skinned_parts(*model))
        EXPECT_EQ(skin_of(*part), c.skin) << model->name() << "/" << part->name();
  }
  // The wings wear it darker than the body.
  const engine::Color body =
      descendant(mother_model(), "Body")->get_component<engine::MeshRenderer>()->shared_material().color;
  const engine::Color wing =
      descendant(mother_model(), "WingL")->get_component<engine::MeshRenderer>()->shared_material().color;
  EXPECT_LT(wing.r, body.r);
  EXPECT_EQ(wing.a, 1.0f);
}

TEST_F(DucksLook, AGrantedDuckIsShownInItsSkinFromHeadToTail) {
  run.hub()->GrantDuck();
  run.scene.run_headless_frames(1);
  engine::GameObject& showcase = run.hub()->showcaseplayercube->transform().parent()->object();
  const std::string granted = skin_of(*run.hub()->showcaseplayercube);
  ASSERT_NE(granted, skin_of(*descendant(mother_model(), "Body"))) << "the grant did not change the showcase";
  for (engine::GameObject* part : skinned_parts(showcase)) EXPECT_EQ(skin_of(*part), granted) << part->name();
}

TEST_F(DucksLook, MenuDuckStandsBetweenTheTitleAndTheButtonsOnEveryScreen) {
  engine::GameObject* title = descendant(*run.hub()->mainpanel_UI, "TitleCard");
  engine::GameObject* buttons = descendant(*run.hub()->mainpanel_UI, "BottomCard");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(buttons, nullptr);
  engine::GameObject* lens = descendant(*menu_duck, "MenuDuckCamera");
  ASSERT_NE(lens, nullptr);
  auto* camera = lens->get_component<engine::Camera>();
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->draw_over_ui) << "the menu card would hide her";
  ASSERT_TRUE(camera->is_active_and_enabled());

  for (glm::vec2 screen : {glm::vec2(540, 960), glm::vec2(720, 1280), glm::vec2(1080, 2340)}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" +
                 std::to_string(static_cast<int>(screen.y)));
    run.scene.input().set_screen_size(screen);
    engine::force_update_canvases(run.scene);
    const engine::Rect title_rect = title->get_component<engine::RectTransform>()->world_rect();
    const engine::Rect buttons_rect = buttons->get_component<engine::RectTransform>()->world_rect();
    const glm::mat4 view_projection = camera->projection_matrix(screen.x / screen.y) * camera->view_matrix();
    // Her tail, chest, head and beak over several seconds of bobbing and turning.
    for (int moment = 0; moment < 6; ++moment) {
      run.scene.run_headless_frames(30);
      for (const char* part : {"Body", "Head", "Beak", "WingL", "WingR"}) {
        const glm::vec3 at = descendant(*menu_duck, part)->transform().position();
        const glm::vec4 clip = view_projection * glm::vec4(at, 1.0f);
        ASSERT_GT(clip.w, 0.0f) << part << " is behind her camera";
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        const glm::vec2 pixel = (ndc * 0.5f + 0.5f) * screen;
        EXPECT_TRUE(pixel.x > 0.1f * screen.x && pixel.x < 0.9f * screen.x) << part << " at x " << pixel.x;
        EXPECT_LT(pixel.y, title_rect.min.y) << part << " is under the title";
        EXPECT_GT(pixel.y, buttons_rect.max.y) << part << " is behind the buttons' card";
      }
    }
  }
}

TEST_F(DucksLook, MenuDuckIdlesWithTheMenuAndIsGoneDuringARun) {
  engine::GameObject* duck = descendant(*menu_duck, "Duck");
  ASSERT_NE(duck, nullptr);
  float low = 1e9f, high = -1e9f, left = 1e9f, right = -1e9f;
  for (int frame = 0; frame < 45 * 8; ++frame) {
    run.scene.run_headless_frames(1);
    const float y = duck->transform().position().y;
    const float heading = engine::heading_degrees(duck->transform().rotation());
    low = std::min(low, y), high = std::max(high, y);
    left = std::min(left, heading), right = std::max(right, heading);
  }
  EXPECT_GT(high - low, 0.05f) << "she does not bob";
  EXPECT_LT(high - low, 0.3f) << "she bobs too much";
  EXPECT_GT(right - left, 20.0f) << "she does not turn";
  EXPECT_LT(right - left, 70.0f) << "she turns too far";

  run.press_start();
  EXPECT_FALSE(menu_duck->active_in_hierarchy()) << "the menu duck is still drawn during the run";
}

}  // namespace

}  // namespace game
