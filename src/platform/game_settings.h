// The game's three settings, with their built-in values: the backend title identifier, the
// ad network's application identifier and the rewarded ad-unit identifier.
#pragma once

#include <string>

namespace platform {

struct GameSettings {
  std::string title_id = "ducktrail";
  std::string ad_application_id = "ducktrail-desktop-app";
  std::string rewarded_ad_unit_id = "ducktrail-rewarded-double-coins";
};

}  // namespace platform
