// The payout of an earned rewarded ad: the level's coins once more, and the doubled count on the
// clear-level panel. The reward's own type and amount never change what is paid. A cleared level
// pays one reward: the watch-ad button goes away with it until the next clear, and a reward that
// comes when no cleared level waits for one (a second ad, an ad that ends after the next run has
// begun) pays nothing.
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"

namespace game {

void gamemanager::AD_HandleRewardVideoResult() {
  if (!level_reward_open_) {
    scene().log().info("rewarded ad: no cleared level is waiting for a reward, nothing paid");
    return;
  }
  level_reward_open_ = false;
  set_object_active(adx2_button, false);
  GrantCurrency("CO", duckcount);
  set_object_active(Reward_UIGroup, true);
  // The level's clear already paid duckcount once, so one reward makes the level's total twice it.
  set_label_text(ClearlevelUI_RewardduckscountUI, std::to_string(2 * static_cast<int64_t>(duckcount)));
}

}  // namespace game
