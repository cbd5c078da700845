// `--replay FILE`: a script of input, one event a line, played into the frames it names:
//   <frame> touch <finger> <began|moved|stationary|ended|canceled> <x> <y>
//   <frame> touch <began|moved|stationary|ended|canceled> <x> <y>      (finger 0)
//   <frame> press <Operation>
// Frames count from 0 (the first frame the game runs). Fingers are numbered 0 to 9, as the
// touch list indexes them. Touch positions are screen pixels, origin bottom left. `press` calls
// a public operation of the hub as its button would.
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/scene.h"
#include "engine/input/touch_input.h"

namespace app {

struct ReplayEvent {
  enum class Kind { touch, press };
  uint64_t frame = 0;
  Kind kind = Kind::touch;
  int finger = 0;
  engine::TouchPhase phase = engine::TouchPhase::began;
  glm::vec2 position{0.0f};
  std::string operation;
  int line = 0;
};

struct ReplayScript {
  std::vector<ReplayEvent> events;  // in frame order (stable for events of one frame)
  uint64_t last_frame() const { return events.empty() ? 0 : events.back().frame; }
};

// Parses a whole script; on the first bad line fails with a message naming the line.
engine::Result<ReplayScript> parse_replay(std::istream& in);

// Feeds the script into a scene frame by frame.
class ReplayPlayer {
 public:
  explicit ReplayPlayer(ReplayScript script) : script_(std::move(script)) {}
  // Checks that every pressed operation exists on the scene's hub.
  engine::Result<> validate(const engine::Scene& scene) const;
  // Injects the events of the frame about to run (frame = frames run so far).
  void before_frame(engine::Scene& scene);
  bool finished() const { return next_ >= script_.events.size(); }

 private:
  ReplayScript script_;
  size_t next_ = 0;
};

}  // namespace app
