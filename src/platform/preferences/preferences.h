// The device's own preferences (not progress: they never go to the backend): sound effects,
// music and vibration, each on or off. Game components read and change them through the
// Preferences service the app provides; the app applies each change to the mixer and haptics.
#pragma once

namespace platform {

struct DevicePreferences {
  bool sound_effects = true;
  bool music = true;
  bool vibration = true;
  friend bool operator==(const DevicePreferences&, const DevicePreferences&) = default;
};

class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual const DevicePreferences& current() const = 0;
  // Takes effect at once and is kept for the next start where the device allows it.
  virtual void change(const DevicePreferences& preferences) = 0;
};

}  // namespace platform
