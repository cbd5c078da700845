// The sound table: one row per sound, in SoundId order.
#include "engine/audio/sound_ids.h"

namespace engine::audio {
namespace {

constexpr SoundInfo kSounds[kSoundCount] = {
    {"quack", "quack.wav", 0.9f, 3, SoundGroup::run},
    {"bonk", "bonk.wav", 0.9f, 2, SoundGroup::run},
    {"splash", "splash.wav", 1.0f, 1, SoundGroup::run},
    // A finish bursts many coins at once: a few clinks overlap, more would only add noise.
    {"coin", "coin.wav", 0.6f, 4, SoundGroup::run},
    {"fanfare", "fanfare.wav", 0.9f, 1, SoundGroup::run},
    {"click", "click.wav", 0.7f, 2, SoundGroup::ui},
};

constexpr std::string_view kMusicFiles[kMusicCount] = {"", "menu_music.wav", "run_music.wav"};

}  // namespace

const SoundInfo& sound_info(SoundId sound) { return kSounds[static_cast<size_t>(sound)]; }

std::string_view music_file_name(MusicId music) { return kMusicFiles[static_cast<size_t>(music)]; }

}  // namespace engine::audio
