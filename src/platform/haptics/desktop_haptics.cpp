// SDL2 rumble for the desktop's haptics, with a log line when no controller can rumble.
#include "platform/haptics/desktop_haptics.h"

#include <SDL.h>

#include "platform/platform_log.h"

namespace platform {

DesktopHaptics::DesktopHaptics(DesktopHapticsSettings settings) : settings_(settings) {
  // A failure here is not fatal: open_device() then returns false and each pulse ends as a log
  // line.
  subsystem_ready_ = SDL_InitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_JOYSTICK) == 0;
  if (!subsystem_ready_) platform_log().info("haptics: SDL haptic subsystem unavailable: {}", SDL_GetError());
}

DesktopHaptics::~DesktopHaptics() {
  // The device is closed before the subsystem it belongs to is shut down, and the shutdown happens
  // only if the start succeeded, since SDL counts the two against each other.
  if (device_ != nullptr) SDL_HapticClose(device_);
  if (subsystem_ready_) SDL_QuitSubSystem(SDL_INIT_HAPTIC | SDL_INIT_JOYSTICK);
}

bool DesktopHaptics::open_device() {
  if (device_ != nullptr) {
    if (SDL_HapticOpened(SDL_HapticIndex(device_))) return true;
    SDL_HapticClose(device_);  // unplugged
    device_ = nullptr;
  }
  if (!subsystem_ready_) return false;
  // The scan runs again on each pulse while no device is held, which is how a controller connected
  // later is found.
  for (int i = 0; i < SDL_NumHaptics(); ++i) {
    SDL_Haptic* candidate = SDL_HapticOpen(i);
    if (candidate == nullptr) continue;
    // SDL needs the rumble set up on a device before SDL_HapticRumblePlay can use it. A candidate
    // that fails either test is closed and the next one is tried.
    if (SDL_HapticRumbleSupported(candidate) == SDL_TRUE && SDL_HapticRumbleInit(candidate) == 0) {
      device_ = candidate;
      platform_log().info("haptics: rumbling on \"{}\"",
                          SDL_HapticName(i) ? SDL_HapticName(i) : "controller");
      return true;
    }
    SDL_HapticClose(candidate);
  }
  return false;
}

void DesktopHaptics::play(const HapticPulse& pulse, const char* what) {
  // Both a missing device and a rumble that SDL refuses fall through to the log, where a strength
  // of 0.3 is shown as 30%.
  if (open_device() && SDL_HapticRumblePlay(device_, pulse.strength, pulse.milliseconds) == 0) return;
  platform_log().info("haptics: {} ({} ms at {:.0f}%), no controller to rumble", what, pulse.milliseconds,
                      pulse.strength * 100.0f);
}

void DesktopHaptics::light_impact() { play(settings_.light_impact, "light impact"); }
void DesktopHaptics::vibrate() { play(settings_.vibrate, "vibrate"); }

}  // namespace platform
