// The game program's command line: how to run (window or headless, for how long), what plays
// (a person, the autoplay bot or a replay), what is written at the end (report, state dump,
// screenshot, the sound played) and where the backend and the player's data are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct GameOptions {
  bool headless = false;
  int frames = 0;     // 0: until the window closes or the runs are done
  std::string scene;  // empty: the game's own scene
  std::string screenshot;
  bool autoplay = false;
  int runs = 0;  // 0: no limit
  std::string report;
  std::string replay;
  std::string record;  // the autoplay bot's touches, written as a replay script
  std::string dump_state;
  std::string frame_stats;
  std::string audio_out;    // a 16-bit WAV file of everything the mixer played
  std::string backend_url;  // empty: the embedded backend
  std::string backend_ca;   // a private CA's certificate (PEM) to trust for an https:// backend
  std::string title_id;
  std::optional<uint64_t> seed;
  std::string device_id;
  std::string data_dir;
  std::string log_level = "warn";

  // Autoplay and replays must never touch a real player's progress: they play on a throwaway
  // data folder and device identifier unless both are given.
  bool plays_without_a_person() const { return autoplay || !replay.empty(); }
};

// Parses argv. Returns the process exit code when the program should stop at once (--help, or a
// bad command line, which prints one clear message).
std::optional<int> parse_game_options(int argc, char** argv, GameOptions& options);

}  // namespace app
