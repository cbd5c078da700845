// SDL's audio output: opens the default device in the mixer's format (SDL converts if the
// hardware wants another) and calls back on SDL's audio thread for each buffer. When no
// device opens (no sound server, a CI machine) it opens SDL's dummy driver instead, which
// calls back at the same pace and discards what it is given, so the game runs the same.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/result.h"

namespace engine::audio {

class AudioDevice {
 public:
  // Called on SDL's audio thread: fill `frames` interleaved stereo frames at `out`.
  using Fill = void (*)(void* user, int16_t* out, size_t frames);

  // Starts the audio subsystem and the device, running. `user` must outlive the device.
  static Result<AudioDevice> open(Fill fill, void* user);

  AudioDevice(AudioDevice&& other) noexcept;
  AudioDevice& operator=(AudioDevice&&) = delete;
  AudioDevice(const AudioDevice&) = delete;
  // Stops the callbacks (waits for one under way) and closes the device.
  ~AudioDevice();

  // Returns once no callback is under way (one that had begun has finished).
  void wait_for_callback() const;

  // "pulseaudio", "alsa", … or "dummy".
  const std::string& driver() const { return driver_; }

 private:
  // What SDL's userdata points to. Heap-held, so it stays put when the device moves; freed
  // only after SDL_CloseAudioDevice has stopped the callbacks.
  struct Target {
    Fill fill;
    void* user;
  };
  AudioDevice(SDL_AudioDeviceID id, std::string driver, std::unique_ptr<Target> target);
  static void callback(void* userdata, Uint8* stream, int length);
  static SDL_AudioDeviceID open_default(Target* target, std::string* failure);

  SDL_AudioDeviceID id_ = 0;
  std::string driver_;
  std::unique_ptr<Target> target_;
};

}  // namespace engine::audio
