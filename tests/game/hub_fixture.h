// The game's unit-test fixture: the hub scene of tests/support/game (the hub with every object it
// refers to, the mother duck, steering, camera, a small real course, the finish line, the ad
// manager, over the unit-test services) plus the steps a test takes with it.
//
//   class MyTest : public HubFixture {};
//   TEST_F(MyTest, X) {
//     start_game();                      // first frame: the hub's start (Preload, login request)
//     log_in("A1");                      // answers the login; the five profile requests go out
//     backend.succeed(backend.last("inventory").index, platform::Inventory{{}, {{"LV", 1}}});
//     run_frames(1);                     // the answer's callback runs
//   }
//
// The scene's start state is the menu (see hub_scene.h). Nothing runs until the first frame, so
// a test may set fields first.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object_ref.h"
#include "engine/core/scene.h"
#include "support/game/hub_scene.h"

namespace game {

class HubFixture : public ::testing::Test, public game_test::HubScene {
 protected:
  HubFixture();
  ~HubFixture() override;

  // ---- Running ----
  void run_frames(int frames = 1) { scene.run_headless_frames(frames); }
  // The first frame: every start hook runs (the hub lays out the course and sends its login).
  void start_game() { run_frames(1); }
  // Answers the pending login with this account and runs a frame, so OnLoginSuccess has run
  // (its five requests are sent, none answered).
  void log_in(const std::string& account_id = "player-1");
  // Answers the latest request of this kind with `value` and runs a frame.
  template <class T>
  void answer(const std::string& kind, T value) {
    backend.succeed(backend.last(kind).index, std::move(value));
    run_frames(1);
  }
  // Answers the latest inventory read with these balances and items and runs a frame.
  void answer_inventory(std::map<std::string, int32_t> balances, std::vector<std::string> item_ids = {});
  // Starts a normal run with the start button, and runs a frame. The main panel must be shown
  // (the button cannot be pressed otherwise): the test fails when it is not.
  void press_start();
  // Leaves a shown clear-level or game-over panel by its return operation, as its button would.
  void return_to_main_panel();

  // ---- Reading the scene ----
  // The Text of a label object.
  std::string text_of(const engine::ObjectRef& label) const;
  // The object's own active flag (what the game switches).
  static bool shown(const engine::ObjectRef& object);
  std::vector<std::string> log_texts() { return scene.log().texts(); }
  // Log lines from index `from` on (to look at what one step wrote).
  std::vector<std::string> log_since(size_t from);
  // Puts `count` stand-in ducklings into the mother duck's chain (no physics involved).
  void fill_chain(int count);
};

}  // namespace game
