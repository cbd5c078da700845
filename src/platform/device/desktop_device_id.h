// The desktop's stable per-device identifier: the machine id (/etc/machine-id, else
// /var/lib/dbus/machine-id, else the host name and user id) hashed with SHA-256 together with
// the game's name, so the text is specific to this game and reveals nothing of the machine.
// An override (the --device-id setting, for several players on one machine) is used as given.
// The identifier is a credential: it is never logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device_id.h"

namespace platform {

struct DesktopDeviceIdSettings {
  std::string override_id;  // used as the identifier when not empty
  std::string game_name = "Duck Trail";
  // Files holding the machine id, tried in order; a missing, unreadable or blank one is skipped.
  std::vector<std::filesystem::path> machine_id_files{"/etc/machine-id", "/var/lib/dbus/machine-id"};
};

class DesktopDeviceId : public DeviceIdSource {
 public:
  explicit DesktopDeviceId(DesktopDeviceIdSettings settings = {});

  // 64 lowercase hex digits, or the override. Computed once, then the same text every call.
  std::string device_id() override;

  // What the identifier was derived from: "override", "machine-id file" or "host name and
  // user id"; for diagnostics that must not show the identifier itself.
  std::string source() const;

 private:
  DesktopDeviceIdSettings settings_;
  std::optional<std::string> cached_;
  std::string source_;
};

// Why `device_id` cannot serve as a login identifier (the backend takes 8 to 128 printable
// ASCII characters), or empty when it can. For checking an override before using it.
std::string device_id_problem(const std::string& device_id);

// SHA-256 of `text` as 64 lowercase hex digits.
std::string sha256_hex(const std::string& text);

}  // namespace platform
