// Runs the real game program (build/bin/ducktrail) for end-to-end tests and reads back what it
// wrote: its exit code, its output and the state dump.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/temporary_folder.h"

namespace test {

struct GameRun {
  int exit_code = -1;
  std::string output;    // stdout and stderr together
  nlohmann::json state;  // the --dump-state file, when one was asked for and written
};

// Whether the state dump lists `object` as active.
inline bool is_active(const nlohmann::json& state, const std::string& object) {
  const auto& active = state["active"];
  return std::find(active.begin(), active.end(), object) != active.end();
}

// The store button of the first duck the state dump lists as unlocked (0 when none is).
inline int owned_store_button(const nlohmann::json& state) {
  const auto& unlocked = state["unlocked_ducks"];
  return unlocked.empty() ? 0 : unlocked[0].get<int>();
}

// Polls `done` until it holds or `timeout` has passed; whether it holds at the end.
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Runs the game with these arguments (a --dump-state path inside `work_dir` is added).
GameRun run_game(const std::vector<std::string>& arguments, const std::filesystem::path& work_dir);

// The game started in the background, for runs without an end of their own (a headless game
// with no frame count plays until it is told to stop).
class GameProcess {
 public:
  GameProcess(const std::vector<std::string>& arguments, const std::filesystem::path& work_dir);
  ~GameProcess();  // SIGKILL if still running
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // SIGTERM (the game's own clean stop), then what it wrote.
  GameRun stop();
  // Waits for the game to end by itself.
  GameRun wait();
  // What the running game has written to its standard output and error so far.
  std::string output_so_far() const;

 private:
  GameRun finish();
  std::filesystem::path dump_;
  std::filesystem::path output_;
  int pid_ = -1;
};

using ducktrail::test_support::TemporaryFolder;

bool log_contains(const nlohmann::json& state, const std::string& line);

}  // namespace test
