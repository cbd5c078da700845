// A profile that bots, replays and tests play on, so they never touch a player's progress: a
// fresh temporary data folder (removed at exit) and a fresh random device identifier. The folder
// is in memory (/dev/shm) where the system has such a folder, else in the temporary folder: its
// files are thrown away, so they need never reach a disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

class ThrowawayProfile {
 public:
  // `parents`: where to try making the folder, in order; empty means the memory folder, then
  // std::filesystem::temp_directory_path().
  static std::optional<ThrowawayProfile> create(std::vector<std::filesystem::path> parents = {});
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
