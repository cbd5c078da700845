// Run boundaries are read from what the player sees: the steering object turning active starts
// a run; the clear-level or game-over panel turning active ends it.
#include "app/game/run_report.h"

#include <cstdio>

#include "app/game/hub_view.h"
#include "engine/core/game_object.h"
#include "engine/core/object_ref.h"

namespace app {
namespace {

// An empty reference counts as inactive, so a hub field that names no object can neither start nor
// end a run.
bool active(const engine::ObjectRef& object) { return object && object->active_in_hierarchy(); }

double seconds_between(RunTracker::Clock::time_point from, RunTracker::Clock::time_point to) {
  // Converts the clock's own ticks to fractional seconds: 1500 ms between the two points gives
  // 1.5.
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

nlohmann::json RunResult::to_json() const {
  return {{"run", run},
          {"result", result},
          {"ducklings", ducklings},
          {"coins", coins},
          {"frames", frames},
          {"sim_seconds", sim_seconds},
          {"wall_seconds", wall_seconds},
          {"program_frames", program_frames},
          {"program_sim_seconds", program_sim_seconds},
          {"program_wall_seconds", program_wall_seconds}};
}

double ProgramPace::ratio() const { return wall_seconds > 0.0 ? sim_seconds / wall_seconds : 0.0; }
double ProgramPace::run_ratio() const {
  return run_wall_seconds > 0.0 ? run_sim_seconds / run_wall_seconds : 0.0;
}

std::string ProgramPace::text() const {
  char line[256];
  std::snprintf(line, sizeof line,
                "ducktrail: %.1f s simulated (%llu frames) in %.3f s: %.0fx real time for the whole program",
                sim_seconds, static_cast<unsigned long long>(frames), wall_seconds, ratio());
  std::string text = line;
  // The part about runs is added only once a run has finished. The buffer can be used again
  // because its first content is already copied into `text`; snprintf cuts a longer line at 255
  // characters.
  if (runs > 0) {
    std::snprintf(line, sizeof line, "; the %d run%s %.1f s (%llu frames) in %.3f s: %.0fx", runs,
                  runs == 1 ? "" : "s", run_sim_seconds, static_cast<unsigned long long>(run_frames),
                  run_wall_seconds, run_ratio());
    text += line;
  }
  return text;
}

bool RunTracker::watch(const engine::Scene& scene) {
  // A set hub object means all four references were read, so the search by name stops. Until a hub
  // exists every frame tries again.
  if (watched_.hub_object) return true;
  engine::Component* hub = find_component_by_type(scene, "gamemanager");
  if (!hub) return false;
  watched_.hub_object = hub->object().ref();
  watched_.steering = read_ref_field(*hub, "touchmanager");
  watched_.cleared = read_ref_field(*hub, "ClearlevelUI");
  watched_.game_over = read_ref_field(*hub, "gameover_UI");
  return true;
}

ProgramPace RunTracker::pace(Clock::time_point now) const {
  ProgramPace pace;
  pace.frames = program_frames_;
  pace.sim_seconds = program_sim_seconds_;
  pace.wall_seconds = seconds_between(program_start_, now);
  pace.runs = finished_;
  pace.run_frames = run_frames_;
  pace.run_sim_seconds = run_sim_seconds_;
  pace.run_wall_seconds = run_wall_seconds_;
  return pace;
}

std::optional<RunResult> RunTracker::after_frame(const engine::Scene& scene) {
  // Counted before the hub is looked up, so frames of a scene without a hub still belong to the
  // program's pace.
  ++program_frames_;
  program_sim_seconds_ += scene.clock().real_delta_time();
  // `in_run_` still holds the state after the previous frame: the frame that starts a run is not
  // counted in it, the frame that ends it is.
  if (in_run_) {
    ++run_frames_;
    run_sim_seconds_ += scene.clock().real_delta_time();
  }
  if (!watch(scene)) return std::nullopt;
  const bool steering = active(watched_.steering);
  const bool cleared = active(watched_.cleared);
  const bool game_over = active(watched_.game_over);
  std::optional<RunResult> ended;

  // A run starts only with both panels inactive, so both `was_` flags are false at that point and
  // the first panel to turn active ends the run in that same frame.
  if (in_run_ && ((cleared && !was_cleared_) || (game_over && !was_game_over_))) {
    in_run_ = false;
    const Clock::time_point now = Clock::now();
    engine::Component* hub = component_of_type(*watched_.hub_object, "gamemanager");
    RunResult result;
    result.run = ++finished_;
    // If both panels turn active in one frame, the run counts as cleared.
    result.result = cleared ? "cleared" : "game_over";
    result.ducklings = read_int_field(*hub, "duckcount");
    result.coins = read_int_field(*hub, "coins");
    // Differences from the values noted at the start: started at frame count 100 and ended at 150,
    // the run has 50 frames.
    result.frames = scene.clock().frame_count() - start_frame_;
    result.sim_seconds = scene.clock().time() - start_time_;
    result.wall_seconds = seconds_between(start_wall_, now);
    result.program_frames = program_frames_;
    result.program_sim_seconds = program_sim_seconds_;
    result.program_wall_seconds = seconds_between(program_start_, now);
    run_wall_seconds_ += result.wall_seconds;
    ended = result;
  } else if (!in_run_ && steering && !cleared && !game_over) {
    // Requiring both panels inactive keeps a steering object that stays active behind a panel from
    // starting another run; the next one waits until the panel is gone.
    in_run_ = true;
    start_frame_ = scene.clock().frame_count();
    start_time_ = scene.clock().time();
    start_wall_ = Clock::now();
  }
  // Updated outside runs too, so the next frame always compares with the one just before it.
  was_cleared_ = cleared;
  was_game_over_ = game_over;
  return ended;
}

engine::Result<> RunReportFile::open(const std::string& path) {
  // Truncates: a report left at this path by an earlier program is replaced, and lines then add up
  // while the file stays open.
  out_.open(path, std::ios::out | std::ios::trunc);
  if (!out_) return engine::Error{"cannot write the run report " + path};
  return {};
}

void RunReportFile::write(const RunResult& result) {
  out_ << result.to_json().dump() << '\n';
  // Flushed line by line, so finished runs can be read while the program goes on and do not sit in
  // the stream's buffer if it dies.
  out_.flush();
}

}  // namespace app
