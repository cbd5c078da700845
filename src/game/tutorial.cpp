// The tutorial prize: the button on the clear-level or game-over panel after the first run. It
// brings back the elements the end of the tutorial run hid, opens the store under a cover with
// part of the store hidden, and pays the price of one duck so the first duck can be bought.
#include "engine/core/game_object.h"
#include "game/gamemanager.h"

void gamemanager::tutorial_prizebutton_pressed() {
  set_all_active(Disable_on_tutorial_Storepanel, false);
  set_all_active(Disable_on_tutorial_Gameoverpanel, true);
  set_all_active(Disable_on_tutorial_Clearlevelpanel, true);
  storepanel_cover_tutorial_prize->set_active(true);
  storepanel_UI->set_active(true);
  tutorial_prize_button_gameoverUI->set_active(false);
  tutorial_prize_button_ClearlevelUI->set_active(false);
  GrantCurrency("CO", 100);
}
