// The phone's device identifier: the secure setting "android_id", read through the Java bridge
// of SDL2's Android activity. Built only for Android. Never logged.
#pragma once

#ifdef __ANDROID__

#include <string>

#include "platform/device/device_id.h"

namespace platform {

class AndroidDeviceId : public DeviceIdSource {
 public:
  // The identifier, or an empty text when a step of the Java bridge fails (the backend then
  // refuses the login, which the game reports like any other login failure).
  std::string device_id() override;
};

}  // namespace platform

#endif  // __ANDROID__
