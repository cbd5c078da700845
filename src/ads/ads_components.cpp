// Registers the rewarded-ad manager by the name scenes use, with the operations its buttons call.
#include "ads/ads_components.h"

#include "ads/admobmanager.h"
#include "engine/core/component_registry.h"

namespace game {

void register_ads_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("admobmanager") != nullptr) return;
  registry.add<admobmanager>("admobmanager")
      .operation("RequestRewardedAd", &admobmanager::RequestRewardedAd)
      .operation("UserChoseToWatchAd", &admobmanager::UserChoseToWatchAd);
}

}  // namespace game
