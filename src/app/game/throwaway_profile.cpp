// Temporary folder by mkdtemp; device identifier from the system's random source.
#include "app/game/throwaway_profile.h"

#include <stdlib.h>

#include <random>
#include <system_error>

namespace app {

std::optional<ThrowawayProfile> ThrowawayProfile::create() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ducktrail-play-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::nullopt;
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string device_id = "throwaway-";
  for (int i = 0; i < 24; ++i) device_id += kHex[random() % 16];
  return ThrowawayProfile(pattern, device_id);
}

ThrowawayProfile::ThrowawayProfile(ThrowawayProfile&& other) noexcept
    : data_dir_(std::move(other.data_dir_)), device_id_(std::move(other.device_id_)) {
  other.data_dir_.clear();
}

ThrowawayProfile::~ThrowawayProfile() {
  if (data_dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(data_dir_, ignored);
}

}  // namespace app
