// Registration of the rewarded-ad components with the engine's component registry.
#pragma once

namespace game {

// Registers "admobmanager" and its operations. Idempotent.
void register_ads_components();

}  // namespace game
