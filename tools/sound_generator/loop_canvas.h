// A stereo music loop being composed, and the note lists it is written from. Notes are
// placed by beat; whatever runs past the loop's end (release tails, echoes) wraps round to
// its start, so the finished loop is periodic and joins end to start without a seam.
#pragma once

#include <string_view>
#include <vector>

namespace sound_generator {

class LoopCanvas {
 public:
  // The tempo must give a whole number of samples per sixteenth note, so every note of the
  // loop and the loop itself start on exact samples.
  LoopCanvas(double beats_per_minute, int beats);

  size_t frames() const { return left_.size(); }
  double seconds_per_beat() const { return 60.0 / beats_per_minute_; }

  // Adds a mono sound starting at `beat`, panned from -1 (left) to 1 (right); `echo_send`
  // of it also feeds the echo.
  void add(double beat, const std::vector<double>& sound, double gain, double pan, double echo_send = 0.0);

  // The finished loop, interleaved stereo: the dry sounds plus a ping-pong echo of what was
  // sent to it, `delay_beats` apart, each repeat `feedback` as loud as the one before.
  std::vector<double> mix(double delay_beats, double feedback, double wet) const;

 private:
  double beats_per_minute_;
  std::vector<double> left_, right_, echo_;
};

// One note of a written line; a rest is a note with no pitch.
struct Note {
  double beat;    // onset, in beats from the line's start
  double length;  // in beats
  int pitch;      // MIDI note number, or -1 for a rest
};

// Reads a line written as "C5 1, A4 .5, - 1, F#4 .5": a pitch (or - for a rest) and a length
// in beats, one after another, starting at `first_beat`. Aborts on a malformed line: these
// are the generator's own constants.
std::vector<Note> line(std::string_view text, double first_beat = 0.0);

}  // namespace sound_generator
