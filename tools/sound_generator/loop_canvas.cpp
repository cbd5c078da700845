// The wrap-around loop canvas, its echo, and the note-line reader.
#include "loop_canvas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generated_sound.h"
#include "synth.h"

namespace sound_generator {
namespace {

// The generator's constants are checked in every build type: a wrong one stops the build.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sound_generator: %s\n", what);
  std::abort();
}

}  // namespace

LoopCanvas::LoopCanvas(double beats_per_minute, int beats) : beats_per_minute_(beats_per_minute) {
  const double frames_per_sixteenth = kSampleRate * 60.0 / beats_per_minute / 4.0;
  require(frames_per_sixteenth == std::floor(frames_per_sixteenth),
          "tempo without whole samples per sixteenth");
  const size_t frames = static_cast<size_t>(frames_per_sixteenth) * 4 * static_cast<size_t>(beats);
  left_.assign(frames, 0.0);
  right_.assign(frames, 0.0);
  echo_.assign(frames, 0.0);
}

void LoopCanvas::add(double beat, const std::vector<double>& sound, double gain, double pan,
                     double echo_send) {
  const size_t n = frames();
  const size_t start = static_cast<size_t>(std::lround(beat * seconds_per_beat() * kSampleRate)) % n;
  // Equal-power panning: the centre is 3 dB down on each side.
  const double angle = (pan + 1.0) * kPi / 4.0;
  const double left_gain = gain * std::cos(angle);
  const double right_gain = gain * std::sin(angle);
  for (size_t i = 0; i < sound.size(); ++i) {
    const size_t at = (start + i) % n;
    left_[at] += left_gain * sound[i];
    right_[at] += right_gain * sound[i];
    echo_[at] += gain * echo_send * sound[i];
  }
}

std::vector<double> LoopCanvas::mix(double delay_beats, double feedback, double wet) const {
  const size_t n = frames();
  const size_t delay = static_cast<size_t>(std::lround(delay_beats * seconds_per_beat() * kSampleRate));
  std::vector<double> line_left(delay, 0.0), line_right(delay, 0.0);
  std::vector<double> out(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = left_[i];
    out[2 * i + 1] = right_[i];
  }
  // Two passes round the loop: the first fills the echo with the loop's own end, the second
  // (kept) is what the loop sounds like when it has been playing for a while.
  size_t cursor = 0;
  for (size_t step = 0; step < 2 * n; ++step) {
    const size_t i = step % n;
    const double from_left = line_left[cursor];
    const double from_right = line_right[cursor];
    line_left[cursor] = echo_[i] + feedback * from_right;
    line_right[cursor] = feedback * from_left;
    cursor = (cursor + 1) % delay;
    if (step >= n) {
      out[2 * i] += wet * from_left;
      out[2 * i + 1] += wet * from_right;
    }
  }
  return out;
}

namespace {

int pitch_of(std::string_view name) {
  static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  require(!name.empty() && name[0] >= 'A' && name[0] <= 'G', "note name not A to G");
  int pitch = kSteps[name[0] - 'A'];
  size_t at = 1;
  if (at < name.size() && name[at] == '#')
    ++pitch, ++at;
  else if (at < name.size() && name[at] == 'b')
    --pitch, ++at;
  const int octave = std::atoi(std::string(name.substr(at)).c_str());
  return 12 * (octave + 1) + pitch;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<Note> line(std::string_view text, double first_beat) {
  std::vector<Note> notes;
  double beat = first_beat;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const size_t space = item.find(' ');
    require(space != std::string_view::npos, "note without a length");
    const std::string_view name = item.substr(0, space);
    const double length = std::atof(std::string(trimmed(item.substr(space))).c_str());
    require(length > 0.0, "note length not positive");
    notes.push_back({beat, length, name == "-" ? -1 : pitch_of(name)});
    beat += length;
  }
  return notes;
}

}  // namespace sound_generator
