// The stable per-device identifier the game logs in with. It is a credential: never logged.
#pragma once

#include <string>

namespace platform {

class DeviceIdSource {
 public:
  virtual ~DeviceIdSource() = default;
  virtual std::string device_id() = 0;
};

}  // namespace platform
