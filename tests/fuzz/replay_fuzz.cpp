// libFuzzer harness of the `--replay` script parser: any text either parses into events in
// frame order (stable within a frame) or fails with a message naming the line; a parsed
// script then plays into an empty scene's touch input without harm.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/game/input_replay.h"
#include "engine/core/scene.h"

namespace {

// Scripts aim at frames up to 2^63; playing is only worth a few hundred of them.
constexpr uint64_t kPlayedFrames = 200;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "replay_fuzz: %s\n", what);
  std::abort();
}

void check_order(const app::ReplayScript& script) {
  for (size_t i = 1; i < script.events.size(); ++i) {
    const app::ReplayEvent& before = script.events[i - 1];
    const app::ReplayEvent& after = script.events[i];
    if (after.frame < before.frame) fault("events out of frame order");
    if (after.frame == before.frame && after.line < before.line) fault("events of one frame reordered");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto script = app::parse_replay(in);
  if (!script) {
    if (script.error().message.rfind("replay line ", 0) != 0) fault("error does not name the line");
    return 0;
  }
  check_order(*script);

  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  const uint64_t frames = std::min<uint64_t>(script->last_frame() + 1, kPlayedFrames);
  app::ReplayPlayer player(std::move(*script));
  for (uint64_t frame = 0; frame < frames; ++frame) {
    player.before_frame(scene);
    scene.run_headless_frames(1);
  }
  return 0;
}
