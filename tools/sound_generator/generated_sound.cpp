// The generator's list of sounds and the float-to-PCM step they share.
#include "generated_sound.h"

#include <algorithm>
#include <cmath>

#include "effects.h"
#include "music.h"

namespace sound_generator {

GeneratedSound to_pcm(const std::vector<double>& interleaved, int channels, int sample_rate) {
  GeneratedSound sound;
  sound.sample_rate = sample_rate;
  sound.channels = channels;
  sound.samples.reserve(interleaved.size());
  for (double s : interleaved) {
    // Clamping comes first so that a sample beyond full scale saturates instead of wrapping round
    // in the 16-bit cast. Scaling by 32767 keeps both ends symmetric: 1.0 gives 32767, -1.0 gives
    // -32767, and 0.5 gives 16383.5, rounded to 16384.
    const double scaled = std::clamp(s, -1.0, 1.0) * 32767.0;
    sound.samples.push_back(static_cast<int16_t>(std::lround(scaled)));
  }
  return sound;
}

std::span<const SoundRecipe> sound_recipes() {
  // Static storage, because the returned span only points at the table and must outlive this call.
  static constexpr SoundRecipe kRecipes[] = {
      {"quack.wav", false, make_quack},          {"bonk.wav", false, make_bonk},
      {"splash.wav", false, make_splash},        {"coin.wav", false, make_coin},
      {"fanfare.wav", false, make_fanfare},      {"click.wav", false, make_click},
      {"menu_music.wav", true, make_menu_music}, {"run_music.wav", true, make_run_music},
  };
  return kRecipes;
}

}  // namespace sound_generator
