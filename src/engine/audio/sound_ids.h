// The game's sounds by name, and what the mixer needs to know of each: its file in the sounds
// folder, its level, how many copies may overlap and whether it belongs to a run (silenced
// while the game is paused) or to the interface (buttons, which still click in a pause menu).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine::audio {

enum class SoundId : uint8_t { quack, bonk, splash, coin, fanfare, click };
inline constexpr size_t kSoundCount = 6;

// `none` is silence: set_music(MusicId::none) fades the music out.
enum class MusicId : uint8_t { none, menu, run };
inline constexpr size_t kMusicCount = 3;

enum class SoundGroup : uint8_t { run, ui };

struct SoundInfo {
  std::string_view name;       // for messages: "quack"
  std::string_view file_name;  // in the sounds folder: "quack.wav"
  float volume;                // multiplied with the volume play() is given
  int max_instances;           // copies playing at once; one more replaces the oldest
  SoundGroup group;
};

const SoundInfo& sound_info(SoundId sound);
// The music's file in the sounds folder; empty for MusicId::none.
std::string_view music_file_name(MusicId music);

}  // namespace engine::audio
