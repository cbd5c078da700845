// Our generated sounds: the same bytes on every run and in the build's files, audible, of
// the lengths the game expects, starting and ending at silence, and music loops that join
// end to start without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio_test_support.h"
#include "generated_sound.h"
#include "wav_file.h"

namespace {

using namespace audio_test;
using sound_generator::GeneratedSound;
using sound_generator::sound_recipes;

struct Expected {
  std::string file_name;
  int channels;
  double shortest_seconds, longest_seconds;
};

const Expected kExpected[] = {
    {"quack.wav", 1, 0.1, 0.4},       {"bonk.wav", 1, 0.1, 0.5},       {"splash.wav", 1, 0.6, 2.0},
    {"coin.wav", 1, 0.1, 0.6},        {"fanfare.wav", 1, 1.0, 2.5},    {"click.wav", 1, 0.01, 0.1},
    {"menu_music.wav", 2, 8.0, 20.0}, {"run_music.wav", 2, 8.0, 20.0},
};

// Each recipe made once for the tests that only look at its output.
const GeneratedSound& made(std::string_view file_name) {
  static const std::vector<GeneratedSound> sounds = [] {
    std::vector<GeneratedSound> all;
    for (const auto& recipe : sound_recipes()) all.push_back(recipe.make());
    return all;
  }();
  for (size_t i = 0; i < sound_recipes().size(); ++i)
    if (sound_recipes()[i].file_name == file_name) return sounds[i];
  ADD_FAILURE() << "no sound " << file_name;
  return sounds.front();
}

double rms(const GeneratedSound& sound) {
  double sum = 0.0;
  for (int16_t s : sound.samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(sound.samples.size())) / 32768.0;
}

TEST(SoundGenerator, MakesEveryBankSoundAudibleAtItsLengthTheSameEachTime) {
  ASSERT_EQ(sound_recipes().size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const Expected& expected = kExpected[i];
    const auto& recipe = sound_recipes()[i];
    SCOPED_TRACE(expected.file_name);
    ASSERT_EQ(recipe.file_name, expected.file_name);
    const GeneratedSound& first = made(recipe.file_name);
    const GeneratedSound second = recipe.make();
    EXPECT_EQ(first.samples, second.samples) << "not deterministic";
    EXPECT_EQ(first.sample_rate, 44100);
    EXPECT_EQ(first.channels, expected.channels);
    const double seconds = static_cast<double>(first.frames()) / first.sample_rate;
    EXPECT_GE(seconds, expected.shortest_seconds);
    EXPECT_LE(seconds, expected.longest_seconds);
    // Clearly audible, and never clipped: the loudest sample stays below full scale.
    EXPECT_GT(peak(first.samples), 10000);
    EXPECT_LT(peak(first.samples), 32000);
    EXPECT_GT(rms(first), 0.02);
  }
}

TEST(SoundGenerator, EffectsStartAndEndAtSilence) {
  for (const auto& recipe : sound_recipes()) {
    if (recipe.loops) continue;
    SCOPED_TRACE(std::string(recipe.file_name));
    const GeneratedSound& sound = made(recipe.file_name);
    EXPECT_EQ(sound.samples.front(), 0);
    EXPECT_EQ(sound.samples.back(), 0);
  }
}

TEST(SoundGenerator, MusicLoopsAreWholeBarsAndJoinWithoutAClick) {
  struct Loop {
    std::string file_name;
    double beats_per_minute;
  };
  const Loop loops[] = {{"menu_music.wav", 84.0}, {"run_music.wav", 140.0}};
  for (const Loop& loop : loops) {
    SCOPED_TRACE(loop.file_name);
    const auto recipe = std::find_if(sound_recipes().begin(), sound_recipes().end(),
                                     [&](const auto& r) { return r.file_name == loop.file_name; });
    ASSERT_NE(recipe, sound_recipes().end());
    ASSERT_TRUE(recipe->loops);
    const GeneratedSound& sound = made(recipe->file_name);
    // A whole number of 4/4 bars, to the sample: the beat never stumbles at the seam.
    const double bar_frames = 4.0 * 60.0 / loop.beats_per_minute * sound.sample_rate;
    EXPECT_EQ(std::fmod(static_cast<double>(sound.frames()), bar_frames), 0.0);
    // The step from the last frame to the first is no larger than the steps around it.
    const size_t n = sound.frames();
    for (int channel = 0; channel < 2; ++channel) {
      auto at = [&](size_t frame) { return static_cast<int>(sound.samples[2 * (frame % n) + channel]); };
      int around = 0;
      for (size_t i = n - 64; i < n + 64; ++i)
        if (i != n) around = std::max(around, std::abs(at(i) - at(i - 1)));
      const int seam = std::abs(at(n) - at(n - 1));
      EXPECT_LE(seam, 2 * around + 16) << "channel " << channel;
    }
  }
}

TEST(SoundGenerator, TheBuildsFilesAreThisGeneratorsOutput) {
  for (const auto& recipe : sound_recipes()) {
    SCOPED_TRACE(std::string(recipe.file_name));
    const auto built = read_bytes(generated_sounds() / std::string(recipe.file_name));
    EXPECT_TRUE(built == sound_generator::wav_bytes(made(recipe.file_name))) << "rebuild: the file differs";
  }
}

}  // namespace
