// The settings panel in the game's own scene: the gear opens it over the menu and Back returns;
// each toggle flips its own setting through the preferences service; the switches of the
// settings panel and of the pause panel show the settings as they are whenever they are shown.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "run_scene.h"

namespace game {
namespace {

using game_test::descendant;
using game_test::RunScene;

void click(engine::GameObject& root, const std::string& name) {
  engine::GameObject* found = descendant(root, name);
  ASSERT_NE(found, nullptr) << name;
  ASSERT_TRUE(found->get_component<engine::Button>()->click()) << name;
}

// "ON" or "OFF", as the switch of toggle `row` of `panel` reads.
std::string switch_of(engine::GameObject& panel, const std::string& row) {
  engine::GameObject* state = descendant(*descendant(panel, row), "State");
  return state ? state->get_component<engine::Text>()->text : "(no switch)";
}

TEST(SettingsMenu, GearOpensTogglesFlipTheirSettingAndBothPanelsAgree) {
  RunScene run;
  engine::GameObject& menu = *run.hub->mainpanel_UI;
  engine::GameObject* panel = descendant(*run.scene.find("UI"), "SettingsPanel");
  ASSERT_NE(panel, nullptr);
  engine::GameObject& pause = run.pause_panel();

  click(menu, "SettingsButton");
  EXPECT_TRUE(panel->active_self());
  EXPECT_FALSE(menu.active_self());

  struct Case {
    const char* row;
    platform::DevicePreferences after;
  };
  const Case cases[] = {
      {"SoundEffectsToggle", {false, true, true}},
      {"MusicToggle", {false, false, true}},
      {"VibrationToggle", {false, false, false}},
      {"SoundEffectsToggle", {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    click(*panel, c.row);
    EXPECT_EQ(run.preferences.current(), c.after);
    run.scene.run_headless_frames(1);
    const auto shown = [](bool on) { return std::string(on ? "ON" : "OFF"); };
    pause.set_active(true);  // as a pause opens it: right from its first frame
    for (engine::GameObject* where : {panel, &pause}) {
      EXPECT_EQ(switch_of(*where, "SoundEffectsToggle"), shown(c.after.sound_effects));
      EXPECT_EQ(switch_of(*where, "MusicToggle"), shown(c.after.music));
      EXPECT_EQ(switch_of(*where, "VibrationToggle"), shown(c.after.vibration));
    }
    pause.set_active(false);
  }
  EXPECT_EQ(run.preferences.changes, 4);
  const auto* off = descendant(*descendant(*panel, "MusicToggle"), "Switch")->get_component<engine::Image>();
  const auto* on =
      descendant(*descendant(*panel, "SoundEffectsToggle"), "Switch")->get_component<engine::Image>();
  EXPECT_NE(off->color, on->color) << "on and off look different";

  click(*panel, "BackButton");
  EXPECT_FALSE(panel->active_self());
  EXPECT_TRUE(menu.active_self());
}

}  // namespace
}  // namespace game
