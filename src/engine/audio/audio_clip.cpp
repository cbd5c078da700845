// WAV loading through SDL_LoadWAV and SDL_AudioCVT. Needs no audio device, nor SDL_Init.
#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>

namespace engine::audio {
namespace {

// SDL keeps only its latest error text, so call this before another SDL call can replace it.
Error wav_error(const std::filesystem::path& path, const std::string& what) {
  return Error{path.string() + ": " + what + ": " + SDL_GetError()};
}

}  // namespace

Result<AudioClip> load_wav(const std::filesystem::path& path) {
  SDL_AudioSpec source{};  // the file's own format
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.string().c_str(), &source, &data, &length))
    return wav_error(path, "cannot read WAV file");
  const std::unique_ptr<Uint8, void (*)(Uint8*)> owned(data, SDL_FreeWAV);
  if (length == 0) return Error{path.string() + ": the WAV file holds no sound"};

  SDL_AudioCVT conversion{};
  if (SDL_BuildAudioCVT(&conversion, source.format, source.channels, source.freq, AUDIO_S16SYS, kChannels,
                        kSampleRate) < 0)
    return wav_error(path, "cannot convert its format");
  // SDL converts in place, so the buffer needs room for the largest stage: 8-bit mono at 44,100 Hz
  // grows fourfold, 1,000 bytes to 4,000.
  std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(conversion.len_mult));
  std::memcpy(work.data(), data, length);
  size_t converted = length;
  // A file already in the mixer's format skips this, and its byte count stands.
  if (conversion.needed) {
    conversion.buf = work.data();
    conversion.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&conversion) < 0) return wav_error(path, "cannot convert its samples");
    converted = static_cast<size_t>(conversion.len_cvt);
  }

  AudioClip clip;
  const size_t frame_bytes = sizeof(int16_t) * kChannels;
  // Rounds down to whole 4-byte frames: 10 bytes give 2 frames, so 4 samples, and the last 2 bytes
  // are dropped.
  clip.samples.resize(converted / frame_bytes * kChannels);
  std::memcpy(clip.samples.data(), work.data(), clip.samples.size() * sizeof(int16_t));
  // Catches 1 to 3 converted bytes, which pass the length check above but make no frame.
  if (clip.empty()) return Error{path.string() + ": the WAV file holds no sound"};
  return clip;
}

}  // namespace engine::audio
