// Opening SDL's audio device, with the dummy driver as the fallback when there is no device.
#include "engine/audio/audio_device.h"

#include <spdlog/spdlog.h>

#include "engine/audio/audio_format.h"

namespace engine::audio {

void AudioDevice::callback(void* userdata, Uint8* stream, int length) {
  const auto* target = static_cast<const Target*>(userdata);
  target->fill(target->user, reinterpret_cast<int16_t*>(stream),
               static_cast<size_t>(length) / (sizeof(int16_t) * kChannels));
}

// Starts the subsystem and opens the default device; 0 (the subsystem stopped again) on failure.
SDL_AudioDeviceID AudioDevice::open_default(Target* target, std::string* failure) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *failure = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kChannels;
  wanted.samples = 512;  // 11.6 ms: a sound starts within a frame of being played
  wanted.callback = callback;
  wanted.userdata = target;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    *failure = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return id;
}

Result<AudioDevice> AudioDevice::open(Fill fill, void* user) {
  auto target = std::make_unique<Target>(Target{fill, user});
  std::string failure;
  SDL_AudioDeviceID id = open_default(target.get(), &failure);
  if (id == 0) {
    spdlog::info("audio: no audio device ({}); mixing on SDL's dummy driver", failure);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    id = open_default(target.get(), &failure);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (id == 0) return Error{"audio: cannot open even SDL's dummy audio driver: " + failure};
  const char* driver = SDL_GetCurrentAudioDriver();
  SDL_PauseAudioDevice(id, 0);
  return AudioDevice(id, driver ? driver : "unknown", std::move(target));
}

AudioDevice::AudioDevice(SDL_AudioDeviceID id, std::string driver, std::unique_ptr<Target> target)
    : id_(id), driver_(std::move(driver)), target_(std::move(target)) {}

AudioDevice::AudioDevice(AudioDevice&& other) noexcept
    : id_(other.id_), driver_(std::move(other.driver_)), target_(std::move(other.target_)) {
  other.id_ = 0;
}

void AudioDevice::wait_for_callback() const {
  // SDL holds this lock around every callback.
  SDL_LockAudioDevice(id_);
  SDL_UnlockAudioDevice(id_);
}

AudioDevice::~AudioDevice() {
  if (id_ == 0) return;
  SDL_CloseAudioDevice(id_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace engine::audio
