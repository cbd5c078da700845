// The building blocks the game's sounds are made of: a seeded noise source, band-limited
// oscillators, a state-variable filter and a few envelope shapes. Everything is plain double
// arithmetic with no clock or global state, so the same build always makes the same samples.
#pragma once

#include <cstdint>
#include <vector>

namespace sound_generator {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Frequency of a MIDI note number (A4 = 69 = 440 Hz).
double note_frequency(double midi_note);

// xorshift64*: the same sequence for the same seed on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  double uniform();                       // [0, 1)
  double range(double low, double high);  // [low, high)
  double noise() { return range(-1.0, 1.0); }

 private:
  uint64_t state_;
};

// A phase in cycles (0..1) that advances by frequency / sample rate each sample.
class Phase {
 public:
  // Advances and returns the phase before the step; `increment` is the step size in cycles.
  double next(double frequency, int sample_rate);
  double increment() const { return increment_; }
  double value() const { return phase_; }

 private:
  double phase_ = 0.0;
  double increment_ = 0.0;
};

// Sawtooth and pulse with PolyBLEP corners, so high notes do not alias into whistles.
double saw(const Phase& phase);
double pulse(const Phase& phase, double duty);

// Topology-preserving state-variable filter (stable while its cutoff moves every sample).
class Filter {
 public:
  struct Outputs {
    double low, band, high;
  };
  Outputs process(double input, double cutoff_hz, double q, int sample_rate);
  double low(double input, double cutoff_hz, double q, int rate) {
    return process(input, cutoff_hz, q, rate).low;
  }
  double band(double input, double cutoff_hz, double q, int rate) {
    return process(input, cutoff_hz, q, rate).band;
  }
  double high(double input, double cutoff_hz, double q, int rate) {
    return process(input, cutoff_hz, q, rate).high;
  }

 private:
  double state1_ = 0.0, state2_ = 0.0;
};

// Attack-decay-sustain-release level at `t` seconds for a note held `held` seconds.
double adsr(double t, double held, double attack, double decay, double sustain, double release);
// A smooth rise from 0 to 1 over `length` seconds (raised cosine), then 1.
double smooth_rise(double t, double length);
// exp(-t / time_constant) for t >= 0, 0 before.
double decay(double t, double time_constant);

// Scales the samples so the loudest one has magnitude `peak`.
void normalize(std::vector<double>& samples, double peak);

}  // namespace sound_generator
