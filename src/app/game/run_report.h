// Watches the hub between frames to tell when a run starts (the steering object becomes
// active) and how it ends (the clear-level or game-over panel appears), and writes one JSON
// line per finished run for `--report`.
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
  nlohmann::json to_json() const;
};

class RunTracker {
 public:
  // Call after every frame. Returns the run that ended in this frame, if one did.
  std::optional<RunResult> after_frame(const engine::Scene& scene);
  int finished_runs() const { return finished_; }
  bool in_run() const { return in_run_; }

 private:
  engine::ObjectRef hub_object_;
  bool in_run_ = false;
  bool was_cleared_ = false;
  bool was_game_over_ = false;
  uint64_t start_frame_ = 0;
  double start_time_ = 0.0;
  std::chrono::steady_clock::time_point start_wall_;
  int finished_ = 0;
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
