// Run boundaries are read from what the player sees: the steering object turning active starts
// a run; the clear-level or game-over panel turning active ends it.
#include "app/game/run_report.h"

#include "app/game/hub_view.h"
#include "engine/core/game_object.h"
#include "engine/core/object_ref.h"

namespace app {
namespace {

bool field_active(engine::Component& hub, const char* name) {
  engine::ObjectRef object = read_ref_field(hub, name);
  return object && object->active_in_hierarchy();
}

}  // namespace

nlohmann::json RunResult::to_json() const {
  return {{"run", run},       {"result", result},           {"ducklings", ducklings},      {"coins", coins},
          {"frames", frames}, {"sim_seconds", sim_seconds}, {"wall_seconds", wall_seconds}};
}

std::optional<RunResult> RunTracker::after_frame(const engine::Scene& scene) {
  if (!hub_object_) {
    engine::Component* found = find_component_by_type(scene, "gamemanager");
    if (!found) return std::nullopt;
    hub_object_ = found->object().ref();
  }
  engine::Component* hub = component_of_type(*hub_object_, "gamemanager");
  const bool steering = field_active(*hub, "touchmanager");
  const bool cleared = field_active(*hub, "ClearlevelUI");
  const bool game_over = field_active(*hub, "gameover_UI");
  std::optional<RunResult> ended;

  if (in_run_ && ((cleared && !was_cleared_) || (game_over && !was_game_over_))) {
    in_run_ = false;
    RunResult result;
    result.run = ++finished_;
    result.result = cleared ? "cleared" : "game_over";
    result.ducklings = read_int_field(*hub, "duckcount");
    result.coins = read_int_field(*hub, "coins");
    result.frames = scene.clock().frame_count() - start_frame_;
    result.sim_seconds = scene.clock().time() - start_time_;
    result.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_wall_).count();
    ended = result;
  } else if (!in_run_ && steering && !cleared && !game_over) {
    in_run_ = true;
    start_frame_ = scene.clock().frame_count();
    start_time_ = scene.clock().time();
    start_wall_ = std::chrono::steady_clock::now();
  }
  was_cleared_ = cleared;
  was_game_over_ = game_over;
  return ended;
}

engine::Result<> RunReportFile::open(const std::string& path) {
  out_.open(path, std::ios::out | std::ios::trunc);
  if (!out_) return engine::Error{"cannot write the run report " + path};
  return {};
}

void RunReportFile::write(const RunResult& result) {
  out_ << result.to_json().dump() << '\n';
  out_.flush();
}

}  // namespace app
