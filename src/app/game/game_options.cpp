// Command-line parsing for the game program (CLI11).
#include "app/game/game_options.h"

#include <CLI/CLI.hpp>

namespace app {

// Binds the command-line options to the fields of the caller's GameOptions, so parsing writes
// straight into it and an option left out keeps its default. Checks on single values run during
// the parse, while the seed and the clash between a screenshot and headless mode are settled
// afterwards. An empty result means carry on; a number is the exit code to stop with.
std::optional<int> parse_game_options(int argc, char** argv, GameOptions& options) {
  CLI::App cli{"Duck Trail: steer the mother duck down the river and bring her ducklings home."};
  cli.add_flag("--headless", options.headless, "Run without a window (null renderer, virtual 1/45 s frames)");
  // Zero passes the check because it means no limit; -1 is refused.
  cli.add_option("--frames", options.frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--scene", options.scene, "Scene file to load instead of the game's own")
      ->check(CLI::ExistingFile);
  cli.add_option("--screenshot", options.screenshot, "Write a PNG of the last frame to this path");
  cli.add_flag("--autoplay", options.autoplay, "Let the bot play through touches, run after run");
  cli.add_option("--runs", options.runs, "Stop after this many finished runs")->check(CLI::NonNegativeNumber);
  cli.add_option("--report", options.report, "Append one JSON line per finished run to this file");
  cli.add_option("--replay", options.replay, "Play a script of touches and button presses")
      ->check(CLI::ExistingFile);
  // Recording without the bot is refused during the parse. get_option() throws for an unknown
  // name, so --autoplay has to be registered before this.
  cli.add_option("--record", options.record,
                 "Write the autoplay bot's touches to this file as a replay script")
      ->needs(cli.get_option("--autoplay"));
  cli.add_option("--dump-state", options.dump_state, "Write the game's state as JSON to this file at exit");
  cli.add_option("--frame-stats", options.frame_stats,
                 "Write frame-time statistics as JSON to this file at exit");
  cli.add_option("--audio-out", options.audio_out,
                 "Write everything the game's mixer played to this 16-bit WAV file (headless: one game frame "
                 "of sound per frame)");
  cli.add_option("--backend-url", options.backend_url, "Use this backend instead of the embedded one");
  cli.add_option("--backend-ca", options.backend_ca,
                 "Verify an https:// backend with this CA certificate (PEM) instead of the system's CAs")
      ->check(CLI::ExistingFile);
  cli.add_option("--title-id", options.title_id, "Backend title identifier");
  // Parsed into a local so that a given zero differs from no seed: "--seed 0" counts once and sets
  // options.seed to 0, while leaving it out keeps the optional empty.
  uint64_t seed = 0;
  auto* seed_option = cli.add_option("--seed", seed, "Seed of the game's random source");
  cli.add_option("--device-id", options.device_id,
                 "Device identifier to log in with (several players on one machine)");
  cli.add_option("--data-dir", options.data_dir, "Folder of the embedded backend's database");
  cli.add_option("--log-level", options.log_level, "Diagnostics level: trace, debug, info, warn, error")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help arrives here as an exception too: exit() prints the help and returns 0, or prints the
    // error and returns a nonzero code.
    return cli.exit(error);
  }
  if (seed_option->count() > 0) options.seed = seed;
  // Checked after the parse, when both values are known whatever order they were given in.
  if (!options.screenshot.empty() && options.headless) {
    std::fprintf(stderr, "--screenshot needs a window: leave out --headless\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace app
