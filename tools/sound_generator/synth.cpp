// Oscillators, noise, filter and envelopes for the sound generator.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace sound_generator {

// Turns pitch, noise and time into the sample values that sounds are built from. Rng, Phase and
// Filter carry state between calls, so call order matters, while the envelopes depend on their
// arguments alone. Phase::next has to run before saw or pulse, which read the position and step it
// leaves behind.
double note_frequency(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69.0) / 12.0); }

double Rng::uniform() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The top 53 bits fit a double exactly, and scaling by 1/2^53 keeps the result below 1.
  return static_cast<double>((state_ * 0x2545f4914f6cdd1dull) >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::range(double low, double high) { return low + (high - low) * uniform(); }

double Phase::next(double frequency, int sample_rate) {
  const double current = phase_;
  increment_ = frequency / sample_rate;
  phase_ += increment_;
  phase_ -= std::floor(phase_);
  return current;
}

namespace {

// The PolyBLEP correction for a unit step at phase 0, `dt` the phase increment.
double blep(double t, double dt) {
  if (dt <= 0.0) return 0.0;
  // The correction climbs from -1 to 0 just after the wrap and from 0 to 1 just before it. At t =
  // 0 saw gives -1 - (-1) = 0, the middle of its jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double saw(const Phase& phase) {
  const double t = phase.value();
  return 2.0 * t - 1.0 - blep(t, phase.increment());
}

double pulse(const Phase& phase, double duty) {
  const double t = phase.value();
  const double dt = phase.increment();
  double value = t < duty ? 1.0 : -1.0;
  value += blep(t, dt);
  double falling = t - duty;
  if (falling < 0.0) falling += 1.0;
  value -= blep(falling, dt);
  return value;
}

Filter::Outputs Filter::process(double input, double cutoff_hz, double q, int sample_rate) {
  // The tangent below grows without bound towards half the sample rate, so the cutoff stops at 45%
  // of the rate.
  const double nyquist_safe = std::min(cutoff_hz, sample_rate * 0.45);
  const double g = std::tan(kPi * nyquist_safe / sample_rate);
  const double k = 1.0 / q;
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = input - state2_;
  const double v1 = a1 * state1_ + a2 * v3;
  const double v2 = state2_ + a2 * state1_ + a3 * v3;
  state1_ = 2.0 * v1 - state1_;
  state2_ = 2.0 * v2 - state2_;
  return {v2, v1, input - k * v1 - v2};
}

double adsr(double t, double held, double attack, double decay_time, double sustain, double release) {
  if (t < 0.0) return 0.0;
  auto level_at = [&](double time) {
    if (time < attack) return time / attack;
    if (time < attack + decay_time) return 1.0 - (1.0 - sustain) * (time - attack) / decay_time;
    return sustain;
  };
  if (t < held) return level_at(t);
  const double after = t - held;
  if (after >= release) return 0.0;
  // Release fades from the level reached at `held`: with attack 0.1 and held 0.05 it starts at
  // 0.5, so the level does not jump.
  return level_at(held) * (1.0 - after / release);
}

double smooth_rise(double t, double length) {
  if (t <= 0.0) return 0.0;
  if (t >= length) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * t / length);
}

double decay(double t, double time_constant) { return t < 0.0 ? 0.0 : std::exp(-t / time_constant); }

void normalize(std::vector<double>& samples, double peak) {
  double loudest = 0.0;
  for (double s : samples) loudest = std::max(loudest, std::abs(s));
  // An empty or silent buffer stays unchanged; scaling it would divide by zero.
  if (loudest <= 0.0) return;
  const double scale = peak / loudest;
  for (double& s : samples) s *= scale;
}

}  // namespace sound_generator
