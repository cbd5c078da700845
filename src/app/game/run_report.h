// Watches the hub between frames to tell when a run starts (the steering object becomes
// active) and how it ends (the clear-level or game-over panel appears), and writes one JSON
// line per finished run for `--report`. It also counts every frame the program simulates, menus
// and panels between the runs included, so that the program's pace (simulated time against the
// wall time from its start to its exit) can be told beside the runs' own.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/result.h"
#include "engine/core/scene.h"

namespace app {

struct RunResult {
  int run = 0;
  std::string result;  // "cleared" or "game_over"
  int32_t ducklings = 0;
  int32_t coins = 0;
  uint64_t frames = 0;
  double sim_seconds = 0.0;
  double wall_seconds = 0.0;  // real time the run took to compute (headless: far below sim_seconds)
  // The program's every frame up to the end of this run (menus and panels too), their simulated
  // time, and the wall time since the program started.
  uint64_t program_frames = 0;
  double program_sim_seconds = 0.0;
  double program_wall_seconds = 0.0;
  nlohmann::json to_json() const;
};

// Every frame the program simulated and those of its finished runs, with their times. A frame
// counts as the real time it stands for (a headless frame 1/45 s), paused or not.
struct ProgramPace {
  uint64_t frames = 0;
  double sim_seconds = 0.0;
  double wall_seconds = 0.0;  // from the program's start to its exit
  int runs = 0;
  uint64_t run_frames = 0;
  double run_sim_seconds = 0.0;
  double run_wall_seconds = 0.0;

  // Times faster than real time (0 without wall time).
  double ratio() const;
  double run_ratio() const;
  // "ducktrail: 637.0 s simulated (28663 frames) in 0.612 s: 1041x real time for the whole
  // program; the 20 runs 616.3 s (27734 frames) in 0.540 s: 1141x"
  std::string text() const;
};

class RunTracker {
 public:
  using Clock = std::chrono::steady_clock;
  // `program_start`: when the program began, for the wall time of the program's pace.
  explicit RunTracker(Clock::time_point program_start = Clock::now()) : program_start_(program_start) {}

  // Call after every frame. Returns the run that ended in this frame, if one did.
  std::optional<RunResult> after_frame(const engine::Scene& scene);
  int finished_runs() const { return finished_; }
  bool in_run() const { return in_run_; }
  // The frames so far and the finished runs', with the wall time from the program's start to
  // `now` (the program's exit, for its whole pace).
  ProgramPace pace(Clock::time_point now = Clock::now()) const;
  Clock::time_point program_start() const { return program_start_; }

 private:
  // The hub and the objects whose activity tells the runs, found once: the hub's fields are set
  // by the scene file and never change.
  struct Watched {
    engine::ObjectRef hub_object;
    engine::ObjectRef steering, cleared, game_over;
  };
  bool watch(const engine::Scene& scene);

  Watched watched_;
  bool in_run_ = false;
  bool was_cleared_ = false;
  bool was_game_over_ = false;
  uint64_t start_frame_ = 0;
  double start_time_ = 0.0;
  Clock::time_point start_wall_;
  int finished_ = 0;
  Clock::time_point program_start_;
  uint64_t program_frames_ = 0;
  double program_sim_seconds_ = 0.0;
  uint64_t run_frames_ = 0;
  double run_sim_seconds_ = 0.0;
  double run_wall_seconds_ = 0.0;
};

// Appends report lines to a file, one JSON object a line.
class RunReportFile {
 public:
  engine::Result<> open(const std::string& path);
  void write(const RunResult& result);

 private:
  std::ofstream out_;
};

}  // namespace app
