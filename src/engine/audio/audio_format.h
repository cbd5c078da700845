// The one format the mixer works in: 44,100 frames a second, stereo, signed 16-bit samples,
// interleaved left/right. 44,100 divides evenly by the game's 45 headless frames a second,
// so every virtual-clock frame mixes exactly 980 sample frames.
#pragma once

#include <cstddef>

namespace engine::audio {

inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr size_t kFramesPerHeadlessFrame = kSampleRate / 45;
static_assert(kSampleRate % 45 == 0);

}  // namespace engine::audio
