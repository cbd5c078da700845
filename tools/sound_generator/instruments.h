// The instruments the music loops are played on. Each renders one note (or drum hit) as a
// mono sound that starts at its onset and includes its release tail.
#pragma once

#include <cstdint>
#include <vector>

namespace sound_generator {

// `note` is a MIDI note number, `held` seconds until release, `velocity` 0..1.
std::vector<double> electric_piano(double note, double held, double velocity);
std::vector<double> flute(double note, double held, double velocity);
std::vector<double> round_bass(double note, double held, double velocity);
std::vector<double> pluck_bass(double note, double held, double velocity);
std::vector<double> pad(double note, double held, double velocity);
std::vector<double> pluck(double note, double held, double velocity);
std::vector<double> square_lead(double note, double held, double velocity);

// Drums; `seed` varies the noise from hit to hit, the same seed always giving the same hit.
std::vector<double> kick(double velocity);
std::vector<double> snare(double velocity, uint64_t seed);
std::vector<double> rim(double velocity, uint64_t seed);
std::vector<double> hat(double velocity, bool open, uint64_t seed);
std::vector<double> shaker(double velocity, uint64_t seed);

}  // namespace sound_generator
