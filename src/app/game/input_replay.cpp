// Replay parsing and playback.
#include "app/game/input_replay.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <system_error>

#include "app/game/hub_view.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"

namespace app {
namespace {

// Matches whole lower-case words only; anything else gives nullopt, which parse_replay turns into
// an error naming the word.
std::optional<engine::TouchPhase> parse_phase(const std::string& word) {
  using engine::TouchPhase;
  if (word == "began") return TouchPhase::began;
  if (word == "moved") return TouchPhase::moved;
  if (word == "stationary") return TouchPhase::stationary;
  if (word == "ended") return TouchPhase::ended;
  if (word == "canceled") return TouchPhase::canceled;
  return std::nullopt;
}

constexpr int kLastFinger = 9;

// A whole word that is a whole number, e.g. the finger of "12 touch 1 began 270 300".
std::optional<long long> whole_number(const std::string& word) {
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character that does not fit, so "1x" parses as 1 with the end
  // one short and is refused here. A number too large for long long sets the error instead. "-1"
  // passes and is left to the caller's range check.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

// The first bad line ends the parse with an error, so a caller never gets part of a script.
engine::Result<ReplayScript> parse_replay(std::istream& in) {
  ReplayScript script;
  std::string text;
  int line_number = 0;
  // Captures by reference, so each message carries the number and text of the line being read at
  // the time of the call.
  auto fail = [&](const std::string& why) {
    return engine::Error{"replay line " + std::to_string(line_number) + ": " + why + ": \"" + text + "\""};
  };
  while (std::getline(in, text)) {
    ++line_number;
    // The carriage return counts as blank, so empty lines of a file with Windows line ends are
    // skipped too. Skipped lines have already been counted, which keeps reported numbers equal to
    // those in the file.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos || text[first] == '#') continue;
    std::istringstream words(text);
    long long frame = -1;
    std::string kind;
    // The sign is checked before the cast to unsigned below, where -1 would turn into a huge frame
    // number that playback never reaches.
    if (!(words >> frame) || frame < 0) return fail("expected a frame number (0 or more)");
    if (!(words >> kind)) return fail("expected \"touch\" or \"press\"");
    ReplayEvent event;
    event.frame = static_cast<uint64_t>(frame);
    event.line = line_number;
    if (kind == "touch") {
      std::string phase_word;
      if (!(words >> phase_word)) return fail("expected a touch phase");
      // The word after "touch" decides the form: in "12 touch began 270 300" it is no number, so
      // it is taken as the phase and the event keeps its default finger.
      if (const std::optional<long long> finger = whole_number(phase_word)) {
        // "<frame> touch <finger> <phase> <x> <y>"
        if (*finger < 0 || *finger > kLastFinger)
          return fail("finger " + phase_word + " is not one of 0 to " + std::to_string(kLastFinger));
        event.finger = static_cast<int>(*finger);
        if (!(words >> phase_word)) return fail("expected a touch phase after the finger");
      }
      auto phase = parse_phase(phase_word);
      if (!phase) return fail("unknown touch phase \"" + phase_word + "\"");
      event.kind = ReplayEvent::Kind::touch;
      event.phase = *phase;
      // Every phase needs a position, even "stationary", for which playback does not use it.
      if (!(words >> event.position.x >> event.position.y)) return fail("expected x and y");
    } else if (kind == "press") {
      event.kind = ReplayEvent::Kind::press;
      if (!(words >> event.operation)) return fail("expected an operation name");
    } else {
      return fail("unknown event \"" + kind + "\"");
    }
    std::string extra;
    if (words >> extra) return fail("unexpected text after the event");
    script.events.push_back(std::move(event));
  }
  // Playback stops at the first event that is not due, so the events must ascend by frame. The
  // sort is stable to keep file order within a frame: lines for frames 30, 10 (began) and 10
  // (ended) play as began, ended, then 30.
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ReplayEvent& a, const ReplayEvent& b) { return a.frame < b.frame; });
  return script;
}

// Checks the presses before anything plays. A script of touches alone passes even in a scene
// without the hub component, while any press then fails.
engine::Result<> ReplayPlayer::validate(const engine::Scene& scene) const {
  engine::Component* hub = find_component_by_type(scene, "gamemanager");
  for (const ReplayEvent& event : script_.events) {
    if (event.kind != ReplayEvent::Kind::press) continue;
    if (!hub || !hub->type().find_operation(event.operation)) {
      return engine::Error{"replay line " + std::to_string(event.line) + ": the game has no operation \"" +
                           event.operation + "\""};
    }
  }
  return {};
}

void ReplayPlayer::before_frame(engine::Scene& scene) {
  const uint64_t frame = scene.clock().frame_count();
  // Takes every event that is due, not just those of this exact frame: if the clock already stands
  // at 5, events for frames 3 and 5 both play now, in that order. next_ moves past each one, so
  // none plays twice.
  while (next_ < script_.events.size() && script_.events[next_].frame <= frame) {
    const ReplayEvent& event = script_.events[next_++];
    if (event.kind == ReplayEvent::Kind::press) {
      // The hub is looked up afresh for each press; if the scene has none at that moment, the
      // press is used up without effect.
      if (engine::Component* hub = find_component_by_type(scene, "gamemanager"))
        hub->object().call_operation(event.operation);
      continue;
    }
    engine::TouchInput& input = scene.input();
    switch (event.phase) {
      case engine::TouchPhase::began:
        input.press(event.finger, event.position);
        break;
      case engine::TouchPhase::moved:
        input.move(event.finger, event.position);
        break;
      case engine::TouchPhase::stationary:
        break;  // a finger that is down and still reads stationary
      case engine::TouchPhase::ended:
        input.release(event.finger, event.position);
        break;
      case engine::TouchPhase::canceled:
        input.cancel(event.finger, event.position);
        break;
    }
  }
}

}  // namespace app
