// Loading the game's scene and answering the start-up requests as the backend would for a
// returning player.
#include "real_scene_run.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/scene_io/scene_loader.h"

namespace game_test {

namespace {

// The constructor looks for the hub depth-first through the loaded object tree, then plays the
// start-up exchange with the fake backend. hub_ stays null when the load or the search fails, and
// press_start and swim test it first, so such a run does nothing more instead of crashing.
// press_start lays out the course and belongs before swim.
game::gamemanager* find_hub(engine::GameObject& object) {
  if (auto* hub = object.get_component<game::gamemanager>()) return hub;
  for (engine::Transform* child : object.transform().children())
    if (auto* hub = find_hub(child->object())) return hub;
  return nullptr;
}

}  // namespace

RealSceneRun::RealSceneRun(uint64_t seed, int32_t levels_cleared)
    : FakeServiceScene(seed, "real-scene-run-device-0001") {
  const auto loaded =
      engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
  if (!loaded) {
    ADD_FAILURE() << loaded.error().text();
    return;
  }
  for (const engine::ObjectRef& root : scene.root_objects())
    if (!hub_ && root) hub_ = find_hub(*root);
  if (!hub_) {
    ADD_FAILURE() << "the game's scene has no gamemanager";
    return;
  }
  scene.run_headless_frames(1);  // the hub's start: the first course and the login request
  // A frame has to pass after this answer: the hub reacts to the login by asking for its
  // inventory, and the lookup of that request below needs it to exist.
  backend.succeed(backend.last("login/device").index, platform::LoginResult{"real-scene-player", false});
  scene.run_headless_frames(1);
  platform::Inventory profile;
  profile.balances = {{"CO", 0}, {"LV", 1}, {"LA", levels_cleared}};
  backend.succeed(backend.last("inventory").index, std::move(profile));
  scene.run_headless_frames(1);
}

void RealSceneRun::press_start() {
  if (!hub_) return;
  hub_->Pressstart();
  scene.run_headless_frames(1);
}

RealSceneRun::Outcome RealSceneRun::swim(int max_frames) {
  if (!hub_) return Outcome::still_swimming;
  for (int frame = 0; frame < max_frames; ++frame) {
    scene.run_headless_frames(1);
    // Looked at before the game-over panel, so a frame that shows both counts as cleared.
    if (hub_->ClearlevelUI && hub_->ClearlevelUI->active_self()) return Outcome::cleared;
    if (hub_->gameover_UI && hub_->gameover_UI->active_self()) return Outcome::game_over;
  }
  return Outcome::still_swimming;
}

}  // namespace game_test
