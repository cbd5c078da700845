// Loading the bank from the sounds folder, file by file in the table's order.
#include "engine/audio/sound_bank.h"

namespace engine::audio {

Result<SoundBank> SoundBank::load(const std::filesystem::path& folder) {
  SoundBank bank;
  for (size_t i = 0; i < kSoundCount; ++i) {
    const auto sound = static_cast<SoundId>(i);
    auto clip = load_wav(folder / std::string(sound_info(sound).file_name));
    if (!clip) return clip.error();
    bank.set_sound(sound, std::move(*clip));
  }
  for (size_t i = 1; i < kMusicCount; ++i) {
    const auto music = static_cast<MusicId>(i);
    auto clip = load_wav(folder / std::string(music_file_name(music)));
    if (!clip) return clip.error();
    bank.set_music(music, std::move(*clip));
  }
  return bank;
}

}  // namespace engine::audio
