// Haptics for unit tests: counts the calls of each kind, in order, and vibrates nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/haptics/haptics.h"

namespace platform {

class FakeHaptics : public Haptics {
 public:
  void light_impact() override {
    ++light_impacts;
    calls.push_back("light_impact");
  }
  void vibrate() override {
    ++vibrations;
    calls.push_back("vibrate");
  }

  int light_impacts = 0;
  int vibrations = 0;
  std::vector<std::string> calls;  // "light_impact" / "vibrate", in the order made
};

}  // namespace platform
