// Opening the mixer for the game program and passing the game's requests on to it.
#include "app/game/game_audio.h"

#include <spdlog/spdlog.h>

#include <system_error>

#include "engine/core/clock.h"
#include "engine/core/threads.h"

namespace app {

// Opens the mixer, or leaves mixer_ empty, and that emptiness is how silence is represented: the
// playing, settings and per-frame calls then do nothing. Sounds may be read ahead on another
// thread and passed to open() through its settings; otherwise open() loads them itself. Once open,
// after_frame() is to follow each frame, and finish() ends the capture and reports its result.
bool GameAudio::needs_sounds(bool headless, const std::string& capture_path) {
  return !headless || !capture_path.empty();
}

std::future<engine::Result<engine::audio::SoundBank>> GameAudio::read_sounds_ahead(
    std::filesystem::path folder) {
  // The lambda owns the path because it may run after this function has returned.
  auto read = [folder = std::move(folder)] { return engine::audio::SoundBank::load(folder); };
  if (!engine::threads_available()) return std::async(std::launch::deferred, read);
  try {
    // read is passed as an lvalue and so copied, which leaves it intact for the fallback if the
    // thread cannot start.
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);  // no threads here: read when asked for
  }
}

engine::Result<std::unique_ptr<GameAudio>> GameAudio::open(GameAudioSettings settings) {
  std::unique_ptr<GameAudio> audio(new GameAudio(settings.headless));
  // Headless with no capture, nobody hears the mixer: it is not opened, so sound costs nothing.
  if (!needs_sounds(settings.headless, settings.capture_path)) return audio;
  engine::audio::AudioSettings mixer_settings;
  mixer_settings.output =
      settings.headless ? engine::audio::AudioOutput::virtual_clock : engine::audio::AudioOutput::device;
  mixer_settings.sounds_folder = settings.sounds_folder;
  mixer_settings.effects_enabled = settings.preferences.sound_effects;
  mixer_settings.music_enabled = settings.preferences.music;
  // An empty optional means nobody has read the sounds yet. One that holds an error means reading
  // was tried and failed, and it is not repeated: the error becomes the mixer's below.
  if (!settings.sounds) settings.sounds = engine::audio::SoundBank::load(settings.sounds_folder);
  auto mixer = *settings.sounds
                   ? engine::audio::AudioMixer::open(mixer_settings, std::move(**settings.sounds))
                   : engine::Result<engine::audio::AudioMixer>(settings.sounds->error());
  if (!mixer) {
    // A requested capture turns missing sound into a failure; otherwise the caller gets a working
    // object without a mixer.
    if (!settings.capture_path.empty())
      return engine::Error{"--audio-out " + settings.capture_path + ": no sound: " + mixer.error().message};
    spdlog::warn("audio: {}; the game plays without sound", mixer.error().message);
    return audio;
  }
  if (!settings.capture_path.empty()) {
    if (auto capturing = mixer->capture_to(settings.capture_path); !capturing)
      return engine::Error{"--audio-out: " + capturing.error().message};
  }
  spdlog::info("audio: mixing on {}", mixer->output_name());
  // Stored only once any capture has started, so an error above never leaves a half-prepared
  // GameAudio with the caller.
  audio->mixer_.emplace(std::move(*mixer));
  return audio;
}

void GameAudio::play(engine::audio::SoundId sound) {
  if (mixer_) mixer_->play(sound);
}

void GameAudio::set_music(engine::audio::MusicId music) {
  if (mixer_) mixer_->set_music(music);
}

void GameAudio::set_paused(bool paused) {
  if (mixer_) mixer_->set_paused(paused);
}

void GameAudio::apply(const platform::DevicePreferences& preferences) {
  if (!mixer_) return;
  mixer_->set_effects_enabled(preferences.sound_effects);
  mixer_->set_music_enabled(preferences.music);
}

void GameAudio::after_frame() {
  if (!mixer_) return;
  if (headless_)
    mixer_->render_frame(engine::Clock::kHeadlessFrameDelta);  // exactly 980 samples
  else
    mixer_->write_capture();
}

engine::Result<> GameAudio::finish() {
  if (!mixer_) return {};
  return mixer_->stop_capture();
}

}  // namespace app
