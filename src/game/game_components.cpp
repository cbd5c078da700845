// Registers the game manager by the name scenes use, with every operation that takes no argument
// (buttons, schedules and replays call them by name), the settings menus, and the other folders'
// components.
#include "game/game_components.h"

#include "ads/ads_components.h"
#include "course/course_components.h"
#include "engine/core/component_registry.h"
#include "game/gamemanager.h"
#include "game/preferencetoggles.h"
#include "game/saving_marker.h"
#include "game/settingsmenu.h"
#include "gameplay/gameplay_components.h"

namespace game {

namespace {

// Fills the shared component registry, which ties the strings used by scenes to C++ classes and
// member functions. register_game_components() is the entry point: it adds the hub, the saving
// marker and the menus itself, then hands over to the course, gameplay and ads folders. Each group
// added here first looks up a name and leaves if it is already present, so a second call does not
// add it again. Operations are chained onto the component they belong to, so a component and its
// operations are registered together.
void register_gamemanager() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("gamemanager") != nullptr) return;
  using G = gamemanager;
  // The string and the method pointer are independent: a method can be renamed in C++ as long as
  // its string stays, while a changed string no longer matches the callers that use the old one.
  // Methods that take arguments, such as GrantCurrency or UpdateDuckChoice, are not in this list.
  // That is also why the store has one method per duck, pressstorebutton_duck0 to
  // pressstorebutton_duck10, instead of a single entry with a number.
  registry
      .add<G>("gamemanager")
      // hub and start-up
      .operation("Preload", &G::Preload)
      // login
      .operation("SetFirstLogin", &G::SetFirstLogin)
      // level lifecycle
      .operation("Pressstart", &G::Pressstart)
      .operation("ClearLevel", &G::ClearLevel)
      .operation("GameOver", &G::GameOver)
      .operation("Clearlevel_restart", &G::Clearlevel_restart)
      // menu panels
      .operation("OpenStorePanel", &G::OpenStorePanel)
      .operation("StorePanelToMainPanel", &G::StorePanelToMainPanel)
      .operation("ClearLevelPanelToMainPanel", &G::ClearLevelPanelToMainPanel)
      .operation("GameOverPanelToMainPanel", &G::GameOverPanelToMainPanel)
      .operation("OpenLeaderboardPanel", &G::OpenLeaderboardPanel)
      .operation("LeaderboardPanelToMainPanel", &G::LeaderboardPanelToMainPanel)
      // tutorial
      .operation("tutorial_prizebutton_pressed", &G::tutorial_prizebutton_pressed)
      // profile and currencies
      .operation("GetPlayerInventory", &G::GetPlayerInventory)
      // duck ownership and store
      .operation("BuyDuck", &G::BuyDuck)
      .operation("GrantDuck", &G::GrantDuck)
      .operation("CloseGrantDuckScreen", &G::CloseGrantDuckScreen)
      .operation("CheckandListStore", &G::CheckandListStore)
      .operation("pressstorebutton_duck0", &G::pressstorebutton_duck0)
      .operation("pressstorebutton_duck1", &G::pressstorebutton_duck1)
      .operation("pressstorebutton_duck2", &G::pressstorebutton_duck2)
      .operation("pressstorebutton_duck3", &G::pressstorebutton_duck3)
      .operation("pressstorebutton_duck4", &G::pressstorebutton_duck4)
      .operation("pressstorebutton_duck5", &G::pressstorebutton_duck5)
      .operation("pressstorebutton_duck6", &G::pressstorebutton_duck6)
      .operation("pressstorebutton_duck7", &G::pressstorebutton_duck7)
      .operation("pressstorebutton_duck8", &G::pressstorebutton_duck8)
      .operation("pressstorebutton_duck9", &G::pressstorebutton_duck9)
      .operation("pressstorebutton_duck10", &G::pressstorebutton_duck10)
      .operation("GetDuckChoice", &G::GetDuckChoice)
      .operation("InitDuckChoice", &G::InitDuckChoice)
      // leaderboard and name
      .operation("GetLeaderBoardstat", &G::GetLeaderBoardstat)
      .operation("InitLeaderBoard", &G::InitLeaderBoard)
      .operation("ListLeaderboard", &G::ListLeaderboard)
      .operation("SnapToMyPlace_Leaderboard", &G::SnapToMyPlace_Leaderboard)
      .operation("GetPlayerName", &G::GetPlayerName)
      .operation("UpdateDisplayName_LeaderboardUI", &G::UpdateDisplayName_LeaderboardUI)
      // rewarded ads
      .operation("AD_HandleRewardVideoResult", &G::AD_HandleRewardVideoResult);
}

// The menus around the hub: the settings panel and the toggles it shares with the pause panel.
void register_menu_components() {
  auto& registry = engine::ComponentRegistry::instance();
  // This one lookup stands for both menu components, since they are added together. Registering
  // "settingsmenu" anywhere else first would therefore leave "preferencetoggles" out.
  if (registry.find("settingsmenu") != nullptr) return;
  registry.add<settingsmenu>("settingsmenu")
      .operation("OpenSettingsPanel", &settingsmenu::OpenSettingsPanel)
      .operation("SettingsPanelToMainPanel", &settingsmenu::SettingsPanelToMainPanel);
  registry.add<preferencetoggles>("preferencetoggles")
      .operation("ToggleSoundEffects", &preferencetoggles::ToggleSoundEffects)
      .operation("ToggleMusic", &preferencetoggles::ToggleMusic)
      .operation("ToggleVibration", &preferencetoggles::ToggleVibration);
}

}  // namespace

void register_game_components() {
  register_gamemanager();
  // This component has no operations to chain, so it is added in place, with its own lookup to
  // keep a repeated call from adding it twice.
  if (engine::ComponentRegistry::instance().find("saving_marker") == nullptr)
    engine::ComponentRegistry::instance().add<saving_marker>("saving_marker");
  register_menu_components();
  // These three calls are made on every run without a lookup here, so calling this function twice
  // also relies on each of them tolerating a repeat.
  register_course_components();
  register_gameplay_components();
  register_ads_components();
}

}  // namespace game
