// Preferences in their file: the fallbacks when it is missing, damaged or cannot be written.
#include "platform/preferences/file_preferences.h"

#include <system_error>
#include <utility>

#include "platform/platform_log.h"
#include "platform/preferences/preferences_file.h"

namespace platform {

FilePreferences::FilePreferences(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code error;
  // With an error code the check does not throw; a path that cannot be examined counts as missing
  // and leaves current_ at its defaults.
  if (!std::filesystem::exists(path_, error)) {
    platform_log().info("settings: {} does not exist yet; every setting is on", path_.string());
    return;
  }
  auto read = read_preferences_file(path_);
  if (!read) {
    platform_log().warn("settings: {}; every setting is on", read.error().message);
    return;
  }
  current_ = *read;
}

void FilePreferences::change(const DevicePreferences& preferences) {
  // Unchanged values neither touch the file nor wake the observers.
  if (preferences == current_) return;
  current_ = preferences;
  // Only the first failure is logged, but each later change still tries to write.
  if (auto written = write_preferences_file(path_, current_); !written && !reported_write_failure_) {
    reported_write_failure_ = true;
    platform_log().warn("settings: {}; changes hold until the game closes", written.error().message);
  }
  // Observers hear of the change even when the write failed. They must not call observe() from
  // here, since growing the list would invalidate this loop.
  for (const auto& observer : observers_) observer(current_);
}

void FilePreferences::observe(std::function<void(const DevicePreferences&)> observer) {
  observers_.push_back(std::move(observer));
}

}  // namespace platform
