// Desktop haptics: a rumble on the first connected controller (SDL2 haptic) when there is one,
// otherwise a line in the platform log saying what would have been felt. Controllers plugged in
// later are picked up at the next call.
#pragma once

#include "platform/haptics/haptics.h"

struct _SDL_Haptic;

namespace platform {

struct HapticPulse {
  float strength = 0.0f;  // 0..1
  unsigned milliseconds = 0;
};

struct DesktopHapticsSettings {
  HapticPulse light_impact{0.3f, 25};
  HapticPulse vibrate{0.8f, 400};
};

class DesktopHaptics : public Haptics {
 public:
  explicit DesktopHaptics(DesktopHapticsSettings settings = {});
  ~DesktopHaptics() override;
  DesktopHaptics(const DesktopHaptics&) = delete;
  DesktopHaptics& operator=(const DesktopHaptics&) = delete;

  void light_impact() override;
  void vibrate() override;

  // Whether a rumble device is open (after the last call).
  bool has_device() const { return device_ != nullptr; }

 private:
  void play(const HapticPulse& pulse, const char* what);
  bool open_device();

  DesktopHapticsSettings settings_;
  bool subsystem_ready_ = false;
  _SDL_Haptic* device_ = nullptr;
};

}  // namespace platform
