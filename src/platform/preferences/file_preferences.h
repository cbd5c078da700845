// Preferences kept in a file (see preferences_file.h): read once when opened, written at each
// change. A missing or damaged file means every preference is on, said in one line on the
// platform log; a file that cannot be written (a read-only data folder) keeps the changes for
// the session, said once. Observers hear every change, after it took effect.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/preferences/preferences.h"

namespace platform {

class FilePreferences : public Preferences {
 public:
  explicit FilePreferences(std::filesystem::path path);

  const DevicePreferences& current() const override { return current_; }
  void change(const DevicePreferences& preferences) override;

  // Called with the new preferences after each change (not for the ones read at start).
  void observe(std::function<void(const DevicePreferences&)> observer);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  DevicePreferences current_;
  bool reported_write_failure_ = false;
  std::vector<std::function<void(const DevicePreferences&)>> observers_;
};

}  // namespace platform
