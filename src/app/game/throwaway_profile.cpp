// Temporary folder by mkdtemp, in the first parent that takes it; device identifier from the
// system's random source.
#include "app/game/throwaway_profile.h"

#include <stdlib.h>

#include <random>
#include <system_error>

namespace app {

namespace {

// A tmpfs on Linux: an fsync there costs nothing and nothing is written to a disk.
constexpr const char* kMemoryFolder = "/dev/shm";

}  // namespace

std::optional<ThrowawayProfile> ThrowawayProfile::create(std::vector<std::filesystem::path> parents) {
  if (parents.empty()) {
    parents.emplace_back(kMemoryFolder);
    std::error_code no_temp;
    parents.push_back(std::filesystem::temp_directory_path(no_temp));
  }
  std::string made;
  for (const auto& parent : parents) {
    if (parent.empty()) continue;
    std::string pattern = (parent / "ducktrail-play-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      made = pattern;
      break;
    }
  }
  if (made.empty()) return std::nullopt;
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string device_id = "throwaway-";
  for (int i = 0; i < 24; ++i) device_id += kHex[random() % 16];
  return ThrowawayProfile(made, device_id);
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
