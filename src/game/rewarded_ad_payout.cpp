// The payout of an earned rewarded ad: the level's coins once more, and the doubled count on the
// clear-level panel. The reward's own type and amount never change what is paid.
#include <string>

#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game {

void gamemanager::AD_HandleRewardVideoResult() {
  GrantCurrency("CO", duckcount);
  set_object_active(Reward_UIGroup, true);
  // The level's clear already paid duckcount once, so one reward makes the level's total twice it.
  set_label_text(ClearlevelUI_RewardduckscountUI, std::to_string(2 * static_cast<int64_t>(duckcount)));
}

}  // namespace game
