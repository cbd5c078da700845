// Every sound and music loop of the game, loaded once before mixing starts and never changed
// while a mixer plays from it. Tests build banks by hand from made-up clips.
#pragma once

#include <array>
#include <filesystem>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sound_ids.h"
#include "engine/core/result.h"

namespace engine::audio {

class SoundBank {
 public:
  // Loads every file that sound_ids.h names from `folder`; the first that fails fails the
  // whole load, with its file named.
  static Result<SoundBank> load(const std::filesystem::path& folder);

  void set_sound(SoundId sound, AudioClip clip) { sounds_[static_cast<size_t>(sound)] = std::move(clip); }
  void set_music(MusicId music, AudioClip clip) { music_[static_cast<size_t>(music)] = std::move(clip); }
  // An empty clip (never set) plays as silence.
  const AudioClip& sound(SoundId sound) const { return sounds_[static_cast<size_t>(sound)]; }
  const AudioClip& music(MusicId music) const { return music_[static_cast<size_t>(music)]; }

 private:
  std::array<AudioClip, kSoundCount> sounds_;
  std::array<AudioClip, kMusicCount> music_;
};

}  // namespace engine::audio
