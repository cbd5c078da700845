// Helpers the audio tests share: made-up clips whose samples say where they came from, a
// bank of them, a mixer on the virtual clock, a per-test temporary folder and file reading.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"

namespace audio_test {

using namespace engine::audio;

// Whether every sample holds `value`.
inline bool all_equal(const std::vector<int16_t>& samples, int value) {
  return std::all_of(samples.begin(), samples.end(), [value](int16_t s) { return s == value; });
}

// The same value in both channels for `frames` frames.
inline AudioClip constant_clip(int16_t value, size_t frames) {
  return AudioClip{std::vector<int16_t>(frames * kChannels, value)};
}

// Frame i holds i % 20000 in both channels: a sample tells its position in the clip.
inline AudioClip counting_clip(size_t frames) {
  AudioClip clip;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c) clip.samples.push_back(static_cast<int16_t>(i % 20000));
  return clip;
}

inline AudioSettings virtual_clock(double crossfade_seconds = 1.0) {
  AudioSettings settings;
  settings.output = AudioOutput::virtual_clock;
  settings.crossfade_seconds = crossfade_seconds;
  return settings;
}

inline AudioMixer open_mixer(const AudioSettings& settings, SoundBank bank) {
  auto mixer = AudioMixer::open(settings, std::move(bank));
  EXPECT_TRUE(mixer.ok()) << mixer.error().message;
  return std::move(*mixer);
}

constexpr double kFrame = 1.0 / 45.0;

// Renders one 1/45 s frame and returns a copy of it.
inline std::vector<int16_t> frame(AudioMixer& mixer) {
  const auto samples = mixer.render_frame(kFrame);
  return {samples.begin(), samples.end()};
}

inline int peak(std::span<const int16_t> samples) {
  int loudest = 0;
  for (int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  return loudest;
}

// The largest change between neighbouring frames of one channel.
inline int largest_step(std::span<const int16_t> interleaved, int channel = 0) {
  int largest = 0;
  for (size_t i = kChannels + channel; i < interleaved.size(); i += kChannels)
    largest = std::max(largest, std::abs(interleaved[i] - interleaved[i - kChannels]));
  return largest;
}

// A folder of its own for each test of each process, removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / ("ducktrail_audio_" + std::to_string(getpid()) + "_" +
                                                      test->test_suite_name() + "_" + test->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
inline uint16_t read_u16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Where the build writes the generated sounds.
inline std::filesystem::path generated_sounds() {
  return std::filesystem::path(DUCKTRAIL_BINARY_DIR) / "assets/sounds";
}

}  // namespace audio_test
