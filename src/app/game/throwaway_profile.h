// A profile that bots, replays and tests play on, so they never touch a player's progress: a
// fresh temporary data folder (removed at exit) and a fresh random device identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

class ThrowawayProfile {
 public:
  static std::optional<ThrowawayProfile> create();
  ThrowawayProfile(ThrowawayProfile&& other) noexcept;
  ThrowawayProfile& operator=(ThrowawayProfile&&) = delete;
  ~ThrowawayProfile();

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::string& device_id() const { return device_id_; }

 private:
  ThrowawayProfile(std::filesystem::path data_dir, std::string device_id)
      : data_dir_(std::move(data_dir)), device_id_(std::move(device_id)) {}
  std::filesystem::path data_dir_;
  std::string device_id_;
};

}  // namespace app
