// Haptics that can be switched off (the player's vibration setting): while off, nothing is
// passed on to the device's haptics; while on, every call is.
#pragma once

#include "platform/haptics/haptics.h"

namespace platform {

class SwitchedHaptics : public Haptics {
 public:
  explicit SwitchedHaptics(Haptics& device) : device_(device) {}

  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

  void light_impact() override {
    if (enabled_) device_.light_impact();
  }
  void vibrate() override {
    if (enabled_) device_.vibrate();
  }

 private:
  Haptics& device_;
  bool enabled_ = true;
};

}  // namespace platform
