// Vibration in a browser: navigator.vibrate where the browser has it (phones), nothing elsewhere.
#pragma once

#include "platform/haptics/haptics.h"

namespace platform {

class BrowserHaptics : public Haptics {
 public:
  void light_impact() override;  // 25 ms
  void vibrate() override;       // 400 ms
};

}  // namespace platform
