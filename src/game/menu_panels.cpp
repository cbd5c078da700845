// The menu panel switches between runs: opening the store and the leaderboard from the main panel,
// and the returns to the main panel. The returns from the store, clear-level and game-over panels
// also undo what the tutorial prize did to the store panel, whichever panel they leave.
#include "engine/core/game_object.h"
#include "game/gamemanager.h"

void gamemanager::OpenStorePanel() {
  storepanel_UI->set_active(true);
  mainpanel_UI->set_active(false);
}

void gamemanager::StorePanelToMainPanel() {
  storepanel_UI->set_active(false);
  mainpanel_UI->set_active(true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  storepanel_cover_tutorial_prize->set_active(false);
}

void gamemanager::ClearLevelPanelToMainPanel() {
  ClearlevelUI->set_active(false);
  mainpanel_UI->set_active(true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  storepanel_cover_tutorial_prize->set_active(false);
}

void gamemanager::GameOverPanelToMainPanel() {
  gameover_UI->set_active(false);
  mainpanel_UI->set_active(true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  storepanel_cover_tutorial_prize->set_active(false);
}

// Opening the leaderboard shows the rows as they are; the list is refreshed elsewhere.
void gamemanager::OpenLeaderboardPanel() {
  leaderboard_UI->set_active(true);
  mainpanel_UI->set_active(false);
}

void gamemanager::LeaderboardPanelToMainPanel() {
  leaderboard_UI->set_active(false);
  mainpanel_UI->set_active(true);
  set_label_text(prompttext, "");
}
