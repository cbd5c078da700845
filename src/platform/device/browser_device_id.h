// The browser's device identifier: 128 random bits made on the first start and kept in the
// page's storage, so one browser profile is one player (a browser has no machine id, and every
// browser would share the host name and user id the desktop falls back to).
#pragma once

#include <optional>
#include <string>

#include "platform/device/device_id.h"

namespace platform {

class BrowserDeviceId : public DeviceIdSource {
 public:
  // The storage key the identifier is kept under.
  static constexpr const char* kStorageKey = "ducktrail.device_id";

  explicit BrowserDeviceId(std::string override_id = {}) : override_id_(std::move(override_id)) {}

  // 32 lowercase hex digits (or the override), the same on every call and every start.
  std::string device_id() override;

 private:
  std::string override_id_;
  std::optional<std::string> cached_;
};

}  // namespace platform
