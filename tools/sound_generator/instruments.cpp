// Instrument voices for the music loops: FM electric piano, breathy flute, basses, a
// detuned pad, plucks and a square lead, and a small noise-and-sine drum kit.
#include "instruments.h"

#include <algorithm>
#include <cmath>

#include "generated_sound.h"
#include "synth.h"

namespace sound_generator {
namespace {

constexpr int kRate = kSampleRate;

// Rounds to the nearest sample, so 0.35 s gives 15435 zeros. The length must not be negative,
// since the cast to size_t would make it huge.
std::vector<double> blank(double seconds) {
  return std::vector<double>(static_cast<size_t>(std::lround(seconds * kRate)), 0.0);
}

double time_of(size_t i) { return static_cast<double>(i) / kRate; }

// 1 while held, then a smooth fall to 0 over `release` seconds.
double released(double t, double held, double release) { return 1.0 - smooth_rise(t - held, release); }

}  // namespace

// The release takes 0.3 s of the 0.35 s tail, so the note has reached zero 0.05 s before its
// buffer ends.
std::vector<double> electric_piano(double note, double held, double velocity) {
  // Two-operator FM at ratio 1 (the warm body) whose index dies away, plus a fifth-harmonic
  // "tine" that only sounds in the first few milliseconds.
  auto out = blank(held + 0.35);
  const double f = note_frequency(note);
  double phase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    phase += kTwoPi * f / kRate;
    // Velocity scales the modulation index too, so a harder note is brighter as well as louder:
    // the index starts at 1.7 for velocity 1 and at 0.85 for 0.5, then sinks towards 0.3 or 0.15.
    const double index = velocity * (0.3 + 1.4 * decay(t, 0.25));
    const double body = std::sin(phase + index * std::sin(phase));
    // Taken from the same running phase, so the tine stays locked to the body. Velocity counts
    // here and again in the output line: at 0.5 the tine has a quarter of its full strength, while
    // the body's gain is halved.
    const double tine = 0.15 * velocity * decay(t, 0.02) * std::sin(5.0 * phase);
    out[i] = velocity * smooth_rise(t, 0.003) * decay(t, 1.6) * released(t, held, 0.3) * (body + tine);
  }
  return out;
}

std::vector<double> flute(double note, double held, double velocity) {
  // A few soft harmonics, a vibrato that arrives after the attack, a breath of noise.
  auto out = blank(held + 0.25);
  const double f = note_frequency(note);
  double phase = 0.0;
  Filter breath_filter;
  // The seed comes from pitch and length, so the same note repeats the same breath on every run
  // while other notes vary. Note 72 held 0.5 s gives 72000 + 50 + 17 = 72067. Velocity plays no
  // part.
  Rng rng(static_cast<uint64_t>(note * 1000.0 + held * 100.0) + 17);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double vibrato = 1.0 + 0.005 * smooth_rise(t - 0.2, 0.25) * std::sin(kTwoPi * 5.0 * t);
    // The phase is summed step by step because the vibrato moves the frequency by up to 0.5%
    // either way; multiplying a changing frequency by t would bend the pitch more and more as the
    // note goes on.
    phase += kTwoPi * f * vibrato / kRate;
    const double tone = std::sin(phase) + 0.22 * std::sin(2.0 * phase) + 0.07 * std::sin(3.0 * phase);
    // The breath is centred an octave above the note, so it follows the melody.
    const double breath = 0.06 * decay(t, 0.08) * breath_filter.band(rng.noise(), f * 2.0, 2.0, kRate);
    out[i] = velocity * adsr(t, held, 0.06, 0.2, 0.8, 0.25) * (tone + breath);
  }
  return out;
}

std::vector<double> round_bass(double note, double held, double velocity) {
  auto out = blank(held + 0.08);
  const double f = note_frequency(note);
  double phase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    phase += kTwoPi * f / kRate;
    // The harmonic levels are fixed, so the timbre stays the same through the note and only the
    // envelope shapes it.
    const double tone = std::sin(phase) + 0.25 * std::sin(2.0 * phase) + 0.06 * std::sin(3.0 * phase);
    out[i] = velocity * adsr(t, held, 0.008, 0.3, 0.7, 0.08) * tone;
  }
  return out;
}

std::vector<double> pluck_bass(double note, double held, double velocity) {
  // A saw whose low-pass snaps shut, over a sine at the fundamental for weight.
  auto out = blank(held + 0.05);
  const double f = note_frequency(note);
  Phase phase;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    phase.next(f, kRate);
    // The cutoff falls from 1600 Hz towards 200 Hz.
    const double bright = filter.low(saw(phase), 200.0 + 1400.0 * decay(t, 0.07), 1.2, kRate);
    // Shares the saw's phase, so the two stay in step, and bypasses the filter, so the weight
    // remains once the cutoff has closed.
    const double sub = 0.6 * std::sin(kTwoPi * phase.value());
    out[i] = velocity * adsr(t, held, 0.004, 0.15, 0.6, 0.05) * (bright + sub);
  }
  return out;
}

std::vector<double> pad(double note, double held, double velocity) {
  // Three saws a few cents apart through a gentle low-pass: slow to come and slow to go.
  auto out = blank(held + 0.9);
  const double f = note_frequency(note);
  Phase voices[3];
  // In semitones, hence the division by 12 below: 0.08 is 8 cents. Around 440 Hz the outer voices
  // run at about 438 and 442 Hz, and the slow beating between the three gives the pad its
  // movement.
  const double detune[3] = {-0.08, 0.0, 0.08};
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    double sum = 0.0;
    for (int v = 0; v < 3; ++v) {
      voices[v].next(f * std::pow(2.0, detune[v] / 12.0), kRate);
      sum += saw(voices[v]);
    }
    // Dividing by three keeps the sum within the range of a single saw.
    out[i] = velocity * adsr(t, held, 0.5, 0.5, 0.8, 0.9) * filter.low(sum / 3.0, 1400.0, 0.7, kRate);
  }
  return out;
}

std::vector<double> pluck(double note, double held, double velocity) {
  auto out = blank(held + 0.08);
  const double f = note_frequency(note);
  Phase phase;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    phase.next(f, kRate);
    const double raw = 0.5 * saw(phase) + 0.5 * pulse(phase, 0.4);
    // The cutoff drops from 3900 Hz towards 400 Hz, so the bright edge is confined to the attack.
    const double tone = filter.low(raw, 400.0 + 3500.0 * decay(t, 0.05), 0.9, kRate);
    out[i] = velocity * adsr(t, held, 0.003, 0.1, 0.3, 0.08) * tone;
  }
  return out;
}

std::vector<double> square_lead(double note, double held, double velocity) {
  auto out = blank(held + 0.06);
  const double f = note_frequency(note);
  Phase phase;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double vibrato = 1.0 + 0.006 * smooth_rise(t - 0.15, 0.15) * std::sin(kTwoPi * 6.0 * t);
    phase.next(f * vibrato, kRate);
    const double raw = 0.6 * pulse(phase, 0.5) + 0.4 * saw(phase);
    // Starts at 3900 Hz like the pluck but settles at 2400 Hz, so a held note stays bright.
    const double tone = filter.low(raw, 2400.0 + 1500.0 * decay(t, 0.1), 0.8, kRate);
    out[i] = velocity * adsr(t, held, 0.006, 0.1, 0.75, 0.06) * tone;
  }
  return out;
}

std::vector<double> kick(double velocity) {
  auto out = blank(0.35);
  Phase body;
  Filter click_filter;
  // A fixed seed: every kick has the same click, and velocity changes only its loudness.
  Rng rng(0x4b1c);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    // The pitch sweeps from 155 Hz down towards 45 Hz, which is why a running phase is used here
    // rather than a sine of t.
    body.next(45.0 + 110.0 * decay(t, 0.035), kRate);
    const double thump = std::sin(kTwoPi * body.value()) * smooth_rise(t, 0.001) * decay(t, 0.22);
    const double click = 0.2 * decay(t, 0.002) * click_filter.low(rng.noise(), 4000.0, 0.7, kRate);
    // The fade starts at 0.3 s and lasts 0.05 s, ending exactly with the 0.35 s buffer. Change
    // these together, or the hit may be cut off with a click.
    out[i] = velocity * (thump + click) * released(t, 0.3, 0.05);
  }
  return out;
}

std::vector<double> snare(double velocity, uint64_t seed) {
  auto out = blank(0.3);
  Filter filter;
  Rng rng(seed);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double tone =
        0.5 * (std::sin(kTwoPi * 185.0 * t) + 0.5 * std::sin(kTwoPi * 330.0 * t)) * decay(t, 0.06);
    // The rattle has a longer decay than the drum tone, 0.11 against 0.06, so the hit ends mostly
    // as noise.
    const double rattle = decay(t, 0.11) * filter.high(rng.noise(), 1500.0, 0.7, kRate);
    out[i] = velocity * smooth_rise(t, 0.001) * (tone + rattle) * released(t, 0.25, 0.05);
  }
  return out;
}

std::vector<double> rim(double velocity, uint64_t seed) {
  auto out = blank(0.1);
  Filter filter;
  Rng rng(seed);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double knock = filter.band(rng.noise(), 2000.0, 3.0, kRate) * decay(t, 0.02);
    const double tone = 0.6 * std::sin(kTwoPi * 1100.0 * t) * decay(t, 0.01);
    // The fade again ends with the buffer: 0.08 + 0.02 = 0.1 s.
    out[i] = velocity * smooth_rise(t, 0.0008) * (knock + tone) * released(t, 0.08, 0.02);
  }
  return out;
}

std::vector<double> hat(double velocity, bool open, uint64_t seed) {
  auto out = blank(open ? 0.5 : 0.12);
  const double ring = open ? 0.16 : 0.03;
  Filter filter;
  Rng rng(seed);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    // A closed hat fades out by 0.12 s, its full length; an open one by 0.45 s, inside its 0.5 s
    // buffer.
    const double level = smooth_rise(t, 0.0008) * decay(t, ring) * released(t, open ? 0.42 : 0.09, 0.03);
    out[i] = velocity * level * filter.high(rng.noise(), 7500.0, 0.8, kRate);
  }
  return out;
}

std::vector<double> shaker(double velocity, uint64_t seed) {
  auto out = blank(0.12);
  Filter filter;
  Rng rng(seed);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = time_of(i);
    const double level =
        smooth_rise(t, 0.012) * decay(std::max(0.0, t - 0.012), 0.035) * released(t, 0.1, 0.02);
    out[i] = velocity * level * filter.band(rng.noise(), 6000.0, 1.2, kRate);
  }
  return out;
}

}  // namespace sound_generator
