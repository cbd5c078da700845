// The phone's vibrator through the Java bridge (android.os.Vibrator of SDL2's activity): a very
// short pulse for the light impact, a longer one for vibrate. Built only for Android; the app
// needs the VIBRATE permission in its manifest.
#pragma once

#ifdef __ANDROID__

#include "platform/haptics/haptics.h"

namespace platform {

class AndroidHaptics : public Haptics {
 public:
  void light_impact() override;
  void vibrate() override;

 private:
  void pulse(long long milliseconds);
};

}  // namespace platform

#endif  // __ANDROID__
