// Sound data held in the mixer's format (audio_format.h), ready to be mixed without
// conversion, and the loading of one from a WAV file of any format SDL reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/audio/audio_format.h"
#include "engine/core/result.h"

namespace engine::audio {

struct AudioClip {
  std::vector<int16_t> samples;  // interleaved stereo at kSampleRate

  size_t frames() const { return samples.size() / kChannels; }
  bool empty() const { return samples.empty(); }
};

// Reads a WAV file (whatever SDL_LoadWAV reads: integer or float PCM, ADPCM, mu-law, A-law;
// any rate, mono or stereo) and converts it to the mixer's format. Fails, naming the file,
// when it is missing, unreadable, not a WAV file, or holds no sound.
Result<AudioClip> load_wav(const std::filesystem::path& path);

}  // namespace engine::audio
