// The music loops, written as chords and note lines and played on the generator's
// instruments into a wrap-around canvas.
#include "music.h"

#include <vector>

#include "instruments.h"
#include "loop_canvas.h"
#include "synth.h"

namespace sound_generator {
namespace {

struct Chord {
  double beat;
  double beats;
  std::vector<int> voicing;  // low to high, MIDI note numbers
};

constexpr double kMusicPeak = 0.5;  // leaves room for the effects played over the music

// A small random lift or dip of each note's loudness, so repeated notes do not sound pasted.
double humanized(Rng& rng, double velocity) { return velocity * (1.0 + 0.06 * rng.noise()); }

// Plays a note line on an instrument; each note is held for `legato` of its written length.
template <typename Instrument>
void play_line(LoopCanvas& canvas, const std::vector<Note>& notes, Instrument instrument, double gain,
               double pan, double echo_send, double legato, Rng& rng, double velocity = 0.8) {
  for (const Note& note : notes) {
    if (note.pitch < 0) continue;
    const double held = note.length * legato * canvas.seconds_per_beat();
    canvas.add(note.beat, instrument(note.pitch, held, humanized(rng, velocity)), gain, pan, echo_send);
  }
}

}  // namespace

GeneratedSound make_menu_music() {
  // | Fmaj7 | Am7 | Bbmaj7 | Gm7 C7 |: electric piano arpeggios over a soft pad, a round
  // bass, a flute tune with a dotted-eighth echo, shaker and a quiet kick and rim.
  LoopCanvas canvas(84.0, 16);
  Rng rng(0x3e4a);
  const std::vector<Chord> chords = {
      {0, 4, {53, 60, 64, 69}},  {4, 4, {57, 64, 67, 72}},  {8, 4, {58, 65, 69, 74}},
      {12, 2, {55, 62, 65, 70}}, {14, 2, {60, 64, 67, 70}},
  };
  static constexpr int kArpeggio[] = {0, 1, 2, 3, 2, 1, 2, 3};
  for (const Chord& chord : chords) {
    const int eighths = static_cast<int>(chord.beats * 2);
    for (int k = 0; k < eighths; ++k) {
      const int note = chord.voicing[kArpeggio[k % 8]];
      const double velocity = humanized(rng, k == 0 ? 0.75 : 0.6);
      canvas.add(chord.beat + 0.5 * k, electric_piano(note, 0.9 * canvas.seconds_per_beat(), velocity), 0.22,
                 -0.3, 0.2);
    }
    for (size_t v = 0; v < chord.voicing.size(); ++v) {
      const double pan = -0.5 + static_cast<double>(v) / 3.0;
      canvas.add(chord.beat, pad(chord.voicing[v], chord.beats * canvas.seconds_per_beat(), 0.35), 0.08, pan);
    }
  }
  const auto bass = line(
      "F2 1.5, F2 .5, C3 1.5, G#2 .5, A2 1.5, A2 .5, E3 1.5, A2 .5, "
      "Bb2 1.5, Bb2 .5, F3 1.5, A2 .5, G2 1.5, D3 .5, C3 1.5, E2 .5");
  play_line(canvas, bass, round_bass, 0.45, 0.0, 0.0, 0.9, rng);
  const auto melody = line(
      "A4 1.5, C5 .5, E5 1, D5 .5, C5 .5, E5 1.5, G5 .5, E5 1, C5 1, "
      "D5 1.5, F5 .5, A5 1, F5 .5, D5 .5, C5 1, Bb4 .5, A4 .5, G4 1.5, - .5");
  play_line(canvas, melody, flute, 0.3, 0.25, 0.35, 0.92, rng);
  for (int eighth = 0; eighth < 32; ++eighth) {
    const bool offbeat = eighth % 2 == 1;
    canvas.add(0.5 * eighth, shaker(humanized(rng, offbeat ? 0.8 : 0.5), 100 + eighth), 0.07, 0.4);
  }
  for (int bar = 0; bar < 4; ++bar) {
    canvas.add(4 * bar, kick(0.8), 0.35, 0.0);
    canvas.add(4 * bar + 2.5, kick(0.6), 0.35, 0.0);
    canvas.add(4 * bar + 1, rim(0.7, 200 + bar), 0.1, -0.2);
    canvas.add(4 * bar + 3, rim(0.8, 300 + bar), 0.1, -0.2);
  }
  auto samples = canvas.mix(0.75, 0.35, 0.5);
  normalize(samples, kMusicPeak);
  return to_pcm(samples, 2);
}

GeneratedSound make_run_music() {
  // | C | G | Am | F | C | G | F | G |: an octave-jumping pluck bass in eighths, off-beat
  // chord stabs, a square lead with an echo, four-on-the-floor kick, snare on 2 and 4,
  // eighth hats, an open hat closing each half and a snare fill into the top of the loop.
  LoopCanvas canvas(140.0, 32);
  Rng rng(0x7a11);
  const std::vector<std::vector<int>> voicings = {{60, 64, 67}, {59, 62, 67}, {57, 60, 64}, {57, 60, 65},
                                                  {60, 64, 67}, {59, 62, 67}, {57, 60, 65}, {59, 62, 67}};
  const int roots[] = {36, 43, 45, 41, 36, 43, 41, 43};
  for (int bar = 0; bar < 8; ++bar) {
    const double start = 4.0 * bar;
    for (int eighth = 0; eighth < 8; ++eighth) {
      const int note = roots[bar] + (eighth % 2 == 1 ? 12 : 0);
      const double velocity = humanized(rng, eighth % 2 == 0 ? 0.85 : 0.7);
      canvas.add(start + 0.5 * eighth, pluck_bass(note, 0.4 * canvas.seconds_per_beat(), velocity), 0.4, 0.0);
    }
    for (int beat = 0; beat < 4; ++beat) {
      for (size_t v = 0; v < voicings[bar].size(); ++v) {
        const double pan = -0.3 + 0.3 * static_cast<double>(v);
        canvas.add(start + beat + 0.5,
                   pluck(voicings[bar][v], 0.25 * canvas.seconds_per_beat(), humanized(rng, 0.7)), 0.12, pan,
                   0.1);
      }
    }
    for (int v : voicings[bar]) canvas.add(start, pad(v, 4.0 * canvas.seconds_per_beat(), 0.3), 0.04, 0.0);

    for (int beat = 0; beat < 4; ++beat) canvas.add(start + beat, kick(humanized(rng, 0.9)), 0.5, 0.0);
    canvas.add(start + 1, snare(humanized(rng, 0.85), 1000 + bar), 0.25, 0.05);
    canvas.add(start + 3, snare(humanized(rng, 0.9), 2000 + bar), 0.25, 0.05);
    for (int eighth = 0; eighth < 8; ++eighth) {
      const bool open = eighth == 7 && (bar == 3 || bar == 7);
      const double velocity = humanized(rng, eighth % 2 == 1 ? 1.0 : 0.5);
      canvas.add(start + 0.5 * eighth, hat(velocity, open, 3000 + 8 * bar + eighth), open ? 0.09 : 0.1, 0.35);
    }
  }
  for (int hit = 0; hit < 4; ++hit)
    canvas.add(31.0 + 0.25 * hit, snare(0.4 + 0.13 * hit, 4000 + hit), 0.3, 0.05);

  const auto lead = line(
      "G5 .5, E5 .5, G5 .5, C6 1, B5 .5, A5 .5, G5 .5, "
      "B5 1, G5 .5, D5 .5, G5 1.5, - .5, "
      "A5 .5, E5 .5, A5 .5, C6 1, B5 .5, A5 .5, E5 .5, "
      "F5 1, A5 .5, C6 .5, A5 1.5, - .5, "
      "G5 .5, E5 .5, G5 .5, C6 1, D6 .5, E6 .5, D6 .5, "
      "B5 1, D6 .5, B5 .5, G5 1.5, - .5, "
      "A5 .5, C6 .5, A5 .5, F5 1, G5 .5, A5 .5, C6 .5, "
      "B5 1.5, A5 .5, G5 1, D5 .5, - .5");
  play_line(canvas, lead, square_lead, 0.3, 0.15, 0.25, 0.85, rng);
  auto samples = canvas.mix(0.75, 0.3, 0.35);
  normalize(samples, kMusicPeak);
  return to_pcm(samples, 2);
}

}  // namespace sound_generator
