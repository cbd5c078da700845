// The menu panel switches between runs: opening the store and the leaderboard from the main panel,
// and the returns to the main panel. The returns from the store, clear-level and game-over panels
// also undo what the tutorial prize did to the store panel, whichever panel they leave.
#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game {

void gamemanager::OpenStorePanel() {
  set_object_active(storepanel_UI, true);
  set_object_active(mainpanel_UI, false);
}

void gamemanager::StorePanelToMainPanel() {
  set_object_active(storepanel_UI, false);
  set_object_active(mainpanel_UI, true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  set_object_active(storepanel_cover_tutorial_prize, false);
}

void gamemanager::ClearLevelPanelToMainPanel() {
  set_object_active(ClearlevelUI, false);
  set_object_active(mainpanel_UI, true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  set_object_active(storepanel_cover_tutorial_prize, false);
}

void gamemanager::GameOverPanelToMainPanel() {
  set_object_active(gameover_UI, false);
  set_object_active(mainpanel_UI, true);
  set_all_active(Disable_on_tutorial_Storepanel, true);
  set_object_active(storepanel_cover_tutorial_prize, false);
}

// Opening the leaderboard shows the rows as they are; the list is refreshed elsewhere.
void gamemanager::OpenLeaderboardPanel() {
  set_object_active(leaderboard_UI, true);
  set_object_active(mainpanel_UI, false);
}

void gamemanager::LeaderboardPanelToMainPanel() {
  set_object_active(leaderboard_UI, false);
  set_object_active(mainpanel_UI, true);
  set_label_text(prompttext, "");
  set_label_text(leaderboard_findme_text, "");
}

}  // namespace game
