// The phone's vibration: a light-impact effect and the plain vibrate call.
#pragma once

namespace platform {

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void light_impact() = 0;
  virtual void vibrate() = 0;
};

}  // namespace platform
