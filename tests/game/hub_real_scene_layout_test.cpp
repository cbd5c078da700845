// The game's own scene laid out on phone screens of three shapes (540x960, 720x1280 and the
// tall 1080x2340): on the clear-level, game-over, store and leaderboard panels nothing that is on
// screen together overlaps (on the clear-level panel: the reward strip, the no-ad prompt, the
// watch-ad button, the menu, play-again and prize buttons), everything stays inside its card, and the
// tutorial's hand in the store points at the buy button, not at a duck. Layout only: no window is needed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "game/gamemanager.h"
#include "support/game/fake_services.h"

namespace game {

namespace {

constexpr glm::vec2 kScreens[] = {{540, 960}, {720, 1280}, {1080, 2340}};

std::string describe(glm::vec2 screen) {
  return std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y));
}

class HubRealSceneLayout : public ::testing::Test, public game_test::FakeServiceScene {
 protected:
  HubRealSceneLayout() : FakeServiceScene(7, "layout-test-device-0001") {}
  void SetUp() override {
    const auto loaded =
        engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
    ASSERT_TRUE(loaded) << loaded.error().text();
    hub = find_hub();
    ASSERT_NE(hub, nullptr);
  }

  gamemanager* find_hub() {
    for (const engine::ObjectRef& root : scene.root_objects())
      if (auto* found = find_component<gamemanager>(*root)) return found;
    return nullptr;
  }
  template <class T>
  static T* find_component(engine::GameObject& object) {
    if (auto* found = object.get_component<T>()) return found;
    for (engine::Transform* child : object.transform().children())
      if (auto* found = find_component<T>(child->object())) return found;
    return nullptr;
  }
  static engine::GameObject* child_named(engine::GameObject& parent, const std::string& name) {
    for (engine::Transform* child : parent.transform().children())
      if (child->object().name() == name) return &child->object();
    return nullptr;
  }
  // True when the object or something under it draws (an image or a label).
  static bool draws(engine::GameObject& object) {
    return find_component<engine::Image>(object) != nullptr ||
           find_component<engine::Text>(object) != nullptr;
  }
  static engine::Rect rect_of(engine::GameObject& object) {
    return object.get_component<engine::RectTransform>()->world_rect();
  }

  // Every pair of the card's children that are on screen and draw: no overlap (touching edges
  // are fine) but for the pairs named as meant to lie one over the other, and each inside the card.
  void expect_no_overlap_in(engine::GameObject& card,
                            const std::set<std::pair<std::string, std::string>>& layered = {}) {
    engine::force_update_canvases(scene);
    const engine::Rect card_rect = rect_of(card);
    std::vector<engine::GameObject*> shown;
    for (engine::Transform* child : card.transform().children()) {
      engine::GameObject& element = child->object();
      if (!element.active_in_hierarchy() || !draws(element)) continue;
      shown.push_back(&element);
      const engine::Rect inside = rect_of(element).intersect(card_rect);
      EXPECT_EQ(inside.size(), rect_of(element).size()) << element.name() << " reaches out of its card";
    }
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
      for (size_t j = i + 1; j < shown.size(); ++j) {
        if (layered.count({shown[i]->name(), shown[j]->name()})) continue;
        const engine::Rect both = rect_of(*shown[i]).intersect(rect_of(*shown[j]));
        EXPECT_LT(both.size().x * both.size().y, 0.5f)
            << shown[i]->name() << " and " << shown[j]->name() << " overlap";
      }
    }
  }

  gamemanager* hub = nullptr;
};

TEST_F(HubRealSceneLayout, ClearLevelPanelShowsEverythingSideBySideOnEveryScreen) {
  engine::GameObject* card = child_named(*hub->ClearlevelUI, "Card");
  ASSERT_NE(card, nullptr);
  engine::ObjectRef no_ad_prompt = scene.find("NoAds");
  ASSERT_TRUE(no_ad_prompt);
  struct State {
    const char* name;
    bool tutorial;
  };
  for (glm::vec2 screen : kScreens) {
    scene.input().set_screen_size(screen);
    for (const State state : {State{"a normal clear", false}, State{"the tutorial run's clear", true}}) {
      SCOPED_TRACE(describe(screen) + ", " + state.name);
      hub->ClearlevelUI->set_active(true);
      // A normal clear can show the reward strip, the no-ad prompt and both buttons at once; the
      // tutorial's shows its prize button in place of the two buttons.
      hub->Reward_UIGroup->set_active(!state.tutorial);
      no_ad_prompt->set_active(!state.tutorial);
      hub->adx2_button->set_active(!state.tutorial);
      for (const engine::ObjectRef& element : hub->Disable_on_tutorial_Clearlevelpanel)
        element->set_active(!state.tutorial);
      hub->tutorial_prize_button_ClearlevelUI->set_active(state.tutorial);
      expect_no_overlap_in(*card);
    }
  }
}

TEST_F(HubRealSceneLayout, GameOverPanelKeepsItsButtonsApartOnEveryScreen) {
  engine::GameObject* card = child_named(*hub->gameover_UI, "Card");
  ASSERT_NE(card, nullptr);
  for (glm::vec2 screen : kScreens) {
    scene.input().set_screen_size(screen);
    for (const bool tutorial : {false, true}) {
      SCOPED_TRACE(describe(screen) + (tutorial ? ", the tutorial run's end" : ", a normal game over"));
      hub->gameover_UI->set_active(true);
      // Menu and Play again side by side; the tutorial's prize button in their place.
      for (const engine::ObjectRef& element : hub->Disable_on_tutorial_Gameoverpanel)
        element->set_active(!tutorial);
      hub->tutorial_prize_button_gameoverUI->set_active(tutorial);
      expect_no_overlap_in(*card);
    }
  }
}

TEST_F(HubRealSceneLayout, StoreShowsItsBalanceAndTheTutorialsHandOnTheBuyButton) {
  engine::GameObject* card = child_named(*hub->storepanel_UI, "Card");
  ASSERT_NE(card, nullptr);
  engine::GameObject* grid = child_named(*card, "Grid");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(hub->storepanel_coin_text) << "the store has no balance";
  ASSERT_TRUE(hub->storebuybutton);
  for (glm::vec2 screen : kScreens) {
    SCOPED_TRACE(describe(screen));
    scene.input().set_screen_size(screen);
    hub->StorePanelToMainPanel();
    hub->OpenStorePanel();
    expect_no_overlap_in(*card);
    EXPECT_TRUE(hub->storepanel_coin_text->active_in_hierarchy());

    // The tutorial's prize: the cover over the ducks, the balance and the buy button left free.
    hub->tutorial_prizebutton_pressed();
    expect_no_overlap_in(*card, {{"Grid", "PrizeCover"}});
    const engine::Rect hand = rect_of(*hub->tutorial_handcursorgroup);
    ASSERT_TRUE(hub->tutorial_handcursorgroup->active_in_hierarchy());
    EXPECT_FALSE(hand.intersect(rect_of(*hub->storebuybutton)).empty())
        << "the hand is not on the buy button";
    for (engine::Transform* cell : grid->transform().children())
      EXPECT_TRUE(hand.intersect(rect_of(cell->object())).empty())
          << "the hand is on " << cell->object().name();
  }
}

TEST_F(HubRealSceneLayout, LeaderboardKeepsItsLinesApartOnEveryScreen) {
  engine::GameObject* card = child_named(*hub->leaderboard_UI, "Card");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(hub->leaderboard_emptystate) << "the panel has no empty-state line";
  for (glm::vec2 screen : kScreens) {
    SCOPED_TRACE(describe(screen));
    scene.input().set_screen_size(screen);
    hub->leaderboard_UI->set_active(true);
    hub->UIdisplayname->set_active(true);
    hub->leaderboard_emptystate->set_active(true);
    // The empty-state line lies over the (empty) list.
    expect_no_overlap_in(*card, {{"ScrollView", "EmptyState"}});
  }
}

}  // namespace

}  // namespace game
