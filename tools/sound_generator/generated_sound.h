// What the generator makes: one sound as 16-bit PCM, ready to be written as a WAV file, and
// the list of every sound it knows, by file name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sound_generator {

constexpr int kSampleRate = 44100;

struct GeneratedSound {
  int sample_rate = kSampleRate;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved when stereo
  size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// Rounds and clamps float samples (nominally -1..1) to 16-bit PCM.
GeneratedSound to_pcm(const std::vector<double>& interleaved, int channels, int sample_rate = kSampleRate);

struct SoundRecipe {
  std::string_view file_name;  // "quack.wav"
  bool loops;                  // music that must join end to start without a click
  GeneratedSound (*make)();
};

// Every sound of the game, in a fixed order.
std::span<const SoundRecipe> sound_recipes();

}  // namespace sound_generator
