// The tutorial prize: the button on the clear-level or game-over panel after the first run. It
// brings back the elements the end of the tutorial run hid, opens the store under a cover with
// part of the store hidden, and pays the price of one duck so the first duck can be bought.
#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game {

void gamemanager::tutorial_prizebutton_pressed() {
  set_all_active(Disable_on_tutorial_Storepanel, false);
  set_all_active(Disable_on_tutorial_Gameoverpanel, true);
  set_all_active(Disable_on_tutorial_Clearlevelpanel, true);
  set_object_active(storepanel_cover_tutorial_prize, true);
  set_object_active(storepanel_UI, true);
  set_object_active(tutorial_prize_button_gameoverUI, false);
  set_object_active(tutorial_prize_button_ClearlevelUI, false);
  GrantCurrency("CO", 100);
}

}  // namespace game
