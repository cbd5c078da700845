// Loading the player's profile once after login: one inventory read gives the three progress
// balances ("CO" coins, "LV" player level, "LA" levels cleared) and the owned ducks, whose store
// buttons are unlocked. A player level of 0 sends a first-time player into the tutorial run.
#include <string>

#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "profile/duck_numbers.h"

namespace game {

namespace {

// A balance the answer does not carry counts as 0.
int32_t balance_of(const platform::Inventory& inventory, const std::string& currency) {
  auto found = inventory.balances.find(currency);
  return found == inventory.balances.end() ? 0 : found->second;
}

}  // namespace

void gamemanager::GetPlayerInventory() {
  // A failed read changes nothing: the start values stay and no tutorial starts.
  if (platform::BackendClient* client = backend()) {
    client->get_inventory(
        hub_callback(*this, [](gamemanager& hub,
                               const platform::Inventory& inventory) { hub.OnGetInventory(inventory); }),
        [](const platform::BackendError&) {});
  }
}

void gamemanager::OnGetInventory(const platform::Inventory& inventory) {
  userinventory = inventory.items;

  coins = balance_of(inventory, "CO");
  scene().log().info("Coins = " + std::to_string(coins));
  playerlevel = balance_of(inventory, "LV");
  scene().log().info("level = " + std::to_string(playerlevel));
  playerlevel_adjustment = balance_of(inventory, "LA");

  if (playerlevel == 0) SetFirstLogin();

  // Ids are compared exactly: "Duck3" or "duck10" unlock nothing. Store buttons are only ever
  // activated here, never deactivated.
  for (const platform::InventoryItem& item : inventory.items) {
    for (int32_t duck = kFirstBuyableDuck; duck <= kLastBuyableDuck; ++duck) {
      if (item.item_id == duck_item_id(duck)) {
        if (engine::ObjectRef& button = store_button_of(*this, duck)) button->set_active(true);
        break;
      }
    }
  }
}

}  // namespace game
