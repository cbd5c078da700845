// The game's sound in the program: the engine's mixer behind the game's SoundService, the
// player's sound settings applied to it, and the `--audio-out` capture. Headless, the mixer runs
// on the virtual clock and renders exactly one game frame of sound after each frame (and is not
// opened at all without a capture, since nobody would hear it); in a window it plays on SDL's
// device (its dummy driver where there is none) and the capture holds what the device played.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/sound_bank.h"
#include "engine/core/result.h"
#include "gameplay/sound_service.h"
#include "platform/preferences/preferences.h"

namespace app {

struct GameAudioSettings {
  bool headless = false;
  std::filesystem::path sounds_folder;
  std::string capture_path;  // empty: no capture
  platform::DevicePreferences preferences;
  // The sounds already read from sounds_folder (read_sounds_ahead); empty: open() reads them.
  std::optional<engine::Result<engine::audio::SoundBank>> sounds;
};

class GameAudio final : public game::SoundService {
 public:
  // Without the sounds the game runs silent, said once on the engine log. Fails only when a
  // capture was asked for and cannot be made, naming why.
  static engine::Result<std::unique_ptr<GameAudio>> open(GameAudioSettings settings);
  // Whether open() will read the sounds: false headless without a capture, where nobody hears
  // them.
  static bool needs_sounds(bool headless, const std::string& capture_path);
  // Starts reading the sound files on a worker thread (they take a good part of the start-up),
  // for GameAudioSettings::sounds.
  static std::future<engine::Result<engine::audio::SoundBank>> read_sounds_ahead(
      std::filesystem::path folder);

  void play(engine::audio::SoundId sound) override;
  void set_music(engine::audio::MusicId music) override;
  void set_paused(bool paused) override;

  // The player's sound effects and music switches.
  void apply(const platform::DevicePreferences& preferences);
  // After each frame: headless, renders the frame's 1/45 s of sound; in a window, writes what
  // the device played meanwhile to the capture.
  void after_frame();
  // Ends the capture; fails naming the file when any of it was lost.
  engine::Result<> finish();

 private:
  explicit GameAudio(bool headless) : headless_(headless) {}
  bool headless_;
  std::optional<engine::audio::AudioMixer> mixer_;
};

}  // namespace app
