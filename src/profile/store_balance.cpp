// The store panel's balance and its buy button, refreshed every frame from the coin mirror: the
// button reads "Random duck  100" when the coins suffice, and is shown disabled with how many
// coins are missing otherwise (BuyDuck itself also refuses then).
#include <string>

#include "engine/ui/button.h"
#include "game/gamemanager.h"
#include "profile/duck_numbers.h"

namespace game {

void gamemanager::refresh_store_balance() {
  set_label_text(storepanel_coin_text, std::to_string(coins));
  const bool affordable = coins >= kDuckPrice;
  if (auto* button = component_of<engine::Button>(storebuybutton)) button->interactable = affordable;
  set_label_text(storebuybutton_text,
                 affordable ? "Random duck  " + std::to_string(kDuckPrice)
                            : "Need " + std::to_string(int64_t{kDuckPrice} - coins) + " more coins");
}

}  // namespace game
