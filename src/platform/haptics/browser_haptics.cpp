// navigator.vibrate through EM_JS; browsers without it, or refusing it before the player touched
// the page, make it a no-op.
#include "platform/haptics/browser_haptics.h"

#include <emscripten.h>

namespace platform {

namespace {

// clang-format off
EM_JS(void, vibrate_for, (int milliseconds), {
  try {
    if (navigator.vibrate) navigator.vibrate(milliseconds);
  } catch (error) {
  }
});
// clang-format on

}  // namespace

void BrowserHaptics::light_impact() { vibrate_for(25); }
void BrowserHaptics::vibrate() { vibrate_for(400); }

}  // namespace platform
