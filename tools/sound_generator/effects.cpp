// The one-shot effects. Each starts and ends at silence (short fades at both ends) so that
// it can start and stop anywhere in the mix without a click.
#include "effects.h"

#include <algorithm>
#include <cmath>

#include "synth.h"

namespace sound_generator {
namespace {

constexpr int kRate = kSampleRate;

std::vector<double> silence(double seconds) {
  return std::vector<double>(static_cast<size_t>(std::lround(seconds * kRate)), 0.0);
}

double time_of(size_t i) { return static_cast<double>(i) / kRate; }

// Short raised-cosine fades at both ends, so the first and last samples are zero.
void fade_ends(std::vector<double>& samples, double fade_in, double fade_out) {
  const size_t n = samples.size();
  for (size_t i = 0; i < n; ++i) {
    const double from_start = time_of(i);
    const double to_end = time_of(n - 1 - i);
    samples[i] *= smooth_rise(from_start, fade_in) * smooth_rise(to_end, fade_out);
  }
}

GeneratedSound finish(std::vector<double> samples, double peak, double fade_in = 0.002,
                      double fade_out = 0.02) {
  fade_ends(samples, fade_in, fade_out);
  normalize(samples, peak);
  return to_pcm(samples, 1);
}

// A struck metal bar: partials at the free bar's ratios, the higher ones dying faster.
void add_strike(std::vector<double>& out, double start, double frequency, double gain, double ring) {
  static constexpr double kRatios[] = {1.0, 2.756, 5.404};
  static constexpr double kLevels[] = {1.0, 0.45, 0.22};
  const size_t first = static_cast<size_t>(std::lround(start * kRate));
  for (int p = 0; p < 3; ++p) {
    const double f = frequency * kRatios[p];
    if (f >= kRate * 0.45) continue;
    const double time_constant = ring / (1.0 + 1.5 * p);
    for (size_t i = first; i < out.size(); ++i) {
      const double t = time_of(i - first);
      out[i] +=
          gain * kLevels[p] * smooth_rise(t, 0.001) * decay(t, time_constant) * std::sin(kTwoPi * f * t);
    }
  }
}

// One brass note by two-operator FM: the modulation index follows the loudness, so the note
// brightens as it swells, as a real horn does.
void add_brass(std::vector<double>& out, double start, double midi_note, double held, double gain) {
  const double f = note_frequency(midi_note);
  const size_t first = static_cast<size_t>(std::lround(start * kRate));
  const size_t length = static_cast<size_t>((held + 0.15) * kRate);
  double phase = 0.0;  // carrier and modulator at the same frequency: a saw-like spectrum
  for (size_t i = 0; i < length && first + i < out.size(); ++i) {
    const double t = time_of(i);
    const double level = adsr(t, held, 0.03, 0.12, 0.75, 0.15);
    const double vibrato = 1.0 + 0.004 * smooth_rise(t - 0.25, 0.2) * std::sin(kTwoPi * 5.5 * t);
    phase += kTwoPi * f * vibrato / kRate;
    const double index = 0.6 + 2.6 * level;
    out[first + i] += gain * level * std::sin(phase + index * std::sin(phase));
  }
}

}  // namespace

GeneratedSound make_quack() {
  // A buzzy source (saw plus narrow pulse, with a half-pitch flutter for the duck's rasp)
  // through three formants that open from "kw" to "aa" and close again. The high-pass keeps
  // the fundamental weak: a duck is all nose, energy between 1 and 3 kHz.
  auto out = silence(0.24);
  Phase voice, flutter;
  Filter f1, f2, f3, thin, click_filter;
  Rng rng(0xd0c);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double pitch =
        t < 0.035 ? 470.0 + 150.0 * (t / 0.035) : 620.0 - 200.0 * std::pow((t - 0.035) / 0.205, 0.8);
    voice.next(pitch, kRate);
    flutter.next(pitch * 0.5, kRate);
    double source = 0.6 * saw(voice) + 0.4 * pulse(voice, 0.18);
    source *= 1.0 + 0.35 * std::sin(kTwoPi * flutter.value());
    const double open = smooth_rise(t, 0.05) * (1.0 - 0.35 * smooth_rise(t - 0.12, 0.1));
    const double formants = 0.7 * f1.band(source, 800.0 + 500.0 * open, 5.0, kRate) +
                            1.0 * f2.band(source, 1500.0 + 500.0 * open, 6.0, kRate) +
                            0.6 * f3.band(source, 2700.0, 8.0, kRate);
    const double level = smooth_rise(t, 0.012) * (1.0 - smooth_rise(t - 0.14, 0.1));
    const double click = 0.3 * decay(t, 0.004) * click_filter.high(rng.noise(), 2500.0, 0.7, kRate);
    out[i] = thin.high(level * formants, 600.0, 0.7, kRate) + click;
  }
  return finish(std::move(out), 0.8);
}

GeneratedSound make_bonk() {
  // A sine whose pitch drops fast from 520 Hz to 170 Hz (the cartoon "bonk"), an inharmonic
  // overtone for the hollow wood, and a short filtered-noise knock at the start.
  auto out = silence(0.32);
  Phase body, overtone;
  Filter knock_filter, wood_filter;
  Rng rng(0xb0c);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double pitch = 170.0 + 350.0 * decay(t, 0.03);
    body.next(pitch, kRate);
    overtone.next(pitch * 2.32, kRate);
    const double tone = std::sin(kTwoPi * body.value()) * decay(t, 0.09) +
                        0.4 * std::sin(kTwoPi * overtone.value()) * decay(t, 0.035);
    const double noise = rng.noise();
    const double knock = 0.6 * decay(t, 0.003) * knock_filter.low(noise, 3000.0, 0.7, kRate);
    const double wood = 0.8 * decay(t, 0.025) * wood_filter.band(noise, 850.0, 9.0, kRate);
    out[i] = tone + knock + wood;
  }
  return finish(std::move(out), 0.8, 0.0005, 0.03);
}

GeneratedSound make_splash() {
  // The impact: noise through a low-pass that closes from 8 kHz, over a low thump. Then the
  // water settling (band-passed noise) and a trail of rising "bloop" bubbles, fewer and
  // quieter as it ends.
  auto out = silence(1.4);
  Filter impact_filter, wash_filter, drop_filter;
  Phase thump;
  Rng rng(0x5b1a5);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double noise = rng.noise();
    const double cutoff = 500.0 + 7500.0 * decay(t, 0.12);
    const double impact =
        smooth_rise(t, 0.006) * decay(t, 0.22) * impact_filter.low(noise, cutoff, 0.9, kRate);
    thump.next(60.0 + 70.0 * decay(t, 0.04), kRate);
    const double low = 0.7 * smooth_rise(t, 0.004) * decay(t, 0.09) * std::sin(kTwoPi * thump.value());
    const double wash = 0.5 * smooth_rise(t - 0.05, 0.1) * decay(t - 0.05, 0.45) *
                        wash_filter.band(noise, 1400.0, 1.5, kRate);
    out[i] = impact + low + wash;
  }
  for (int bubble = 0; bubble < 16; ++bubble) {
    const double start = 0.1 + 1.0 * std::pow(rng.uniform(), 1.4);
    const double length = rng.range(0.035, 0.09);
    const double base = rng.range(380.0, 1100.0);
    const double gain = 0.28 * (1.0 - start / 1.3);
    const size_t first = static_cast<size_t>(start * kRate);
    double phase = 0.0;
    for (size_t i = 0; first + i < out.size() && time_of(i) < length; ++i) {
      const double u = time_of(i) / length;
      phase += kTwoPi * base * (1.0 + 0.9 * u * u) / kRate;
      out[first + i] += gain * std::sin(kPi * u) * std::sin(phase);
    }
  }
  for (int drop = 0; drop < 10; ++drop) {
    const double start = rng.range(0.15, 0.9);
    const size_t first = static_cast<size_t>(start * kRate);
    for (size_t i = 0; first + i < out.size() && i < 400; ++i)
      out[first + i] += 0.12 * decay(time_of(i), 0.002) * drop_filter.high(rng.noise(), 4000.0, 0.7, kRate);
  }
  return finish(std::move(out), 0.8, 0.001, 0.08);
}

GeneratedSound make_coin() {
  // B6 then E7, the second strike ringing longer: bright, short and clearly "a coin".
  auto out = silence(0.45);
  add_strike(out, 0.0, note_frequency(95), 0.8, 0.12);
  add_strike(out, 0.07, note_frequency(100), 1.0, 0.2);
  return finish(std::move(out), 0.6, 0.0005, 0.05);
}

GeneratedSound make_fanfare() {
  // G4 C5 E5 G5, then C major held with the top C, a soft cymbal at the chord.
  auto out = silence(1.9);
  const double notes[] = {67, 72, 76, 79};
  for (int n = 0; n < 4; ++n) add_brass(out, 0.13 * n, notes[n], n == 3 ? 0.2 : 0.1, 0.8);
  for (double note : {60.0, 64.0, 67.0, 72.0}) add_brass(out, 0.6, note, 0.95, 0.45);
  Filter cymbal_filter;
  Rng rng(0xfa4e);
  for (size_t i = static_cast<size_t>(0.6 * kRate); i < out.size(); ++i) {
    const double t = time_of(i) - 0.6;
    out[i] += 0.12 * decay(t, 0.5) * cymbal_filter.high(rng.noise(), 6000.0, 0.7, kRate);
  }
  return finish(std::move(out), 0.7, 0.002, 0.1);
}

GeneratedSound make_click() {
  // A 1.8 kHz blip that dies in a few milliseconds, softened by a low-passed tick.
  auto out = silence(0.045);
  Filter tick_filter;
  Rng rng(0xc11c);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double blip = std::sin(kTwoPi * 1800.0 * t) * smooth_rise(t, 0.0006) * decay(t, 0.007);
    const double tick = 0.5 * decay(t, 0.0015) * tick_filter.low(rng.noise(), 3500.0, 0.7, kRate);
    out[i] = blip + tick;
  }
  return finish(std::move(out), 0.45, 0.0005, 0.01);
}

}  // namespace sound_generator
