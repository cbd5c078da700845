// A whole game scene built in code for the game's unit tests: the hub with every object it refers
// to (panels, labels, store, leaderboard, tutorial objects), the mother duck, steering, camera, a
// small real course (trap slots with ducklings and traps, river and bank segments), the finish
// line, the ad manager, and fakes for the backend, the ad network, haptics and the device id.
//
//   class MyTest : public HubFixture {};
//   TEST_F(MyTest, X) {
//     start_game();                      // first frame: the hub's start (Preload, login request)
//     log_in("A1");                      // answers the login; the five profile requests go out
//     backend.succeed(backend.last("inventory").index, platform::Inventory{{}, {{"LV", 1}}});
//     run_frames(1);                     // the answer's callback runs
//   }
//
// The scene's start state is the menu: main panel shown; the clear-level, game-over, store and
// leaderboard panels, grant screen and reward group hidden; steering inactive; the mother duck's
// `player` component disabled. Nothing runs until the first frame, so a test may set fields first.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object_ref.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/backend/fake_backend_client.h"
#include "platform/device/device_id.h"
#include "platform/game_settings.h"
#include "platform/haptics/fake_haptics.h"

namespace game {

class admobmanager;
class player;
class spawner;
class touchmanager;

// A device id source that always answers the same text.
class FixedDeviceId : public platform::DeviceIdSource {
 public:
  explicit FixedDeviceId(std::string id) : id_(std::move(id)) {}
  std::string device_id() override { return id_; }

 private:
  std::string id_;
};

class HubFixture : public ::testing::Test {
 protected:
  static constexpr const char* kDeviceId = "hub-fixture-device-0001";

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
  gamemanager& hub() const;
  player& mother_duck() const;
  touchmanager& steering() const;
  spawner& course() const;
  admobmanager& ad_manager() const;
  // The Text of a label object.
  std::string text_of(const engine::ObjectRef& label) const;
  // The object's own active flag (what the game switches).
  static bool shown(const engine::ObjectRef& object);
  std::vector<std::string> log_texts() { return scene.log().texts(); }
  // Log lines from index `from` on (to look at what one step wrote).
  std::vector<std::string> log_since(size_t from);
  // Puts `count` stand-in ducklings into the mother duck's chain (no physics involved).
  void fill_chain(int count);

  // ---- The scene and its services ----
  engine::Scene scene{7};
  platform::FakeBackendClient backend{scene.tasks()};
  platform::FakeAdNetwork ads{scene.tasks()};
  platform::FakeHaptics haptics;
  platform::GameSettings settings;
  FixedDeviceId device{kDeviceId};

  // ---- Objects (world) ----
  engine::ObjectRef hub_object;
  engine::ObjectRef player_object;  // the mother duck
  engine::ObjectRef steering_object;
  engine::ObjectRef hand_cursor;  // touchmanager's tutorial_handcursor
  engine::ObjectRef camera_object;
  engine::ObjectRef spawner_object;
  engine::ObjectRef finish_line;
  engine::ObjectRef ad_object;
  engine::ObjectRef noads_prompt;
  engine::ObjectRef canvas;
  std::vector<engine::ObjectRef> store_buttons;  // 0 to 10; buttons 1 to 9 start inactive

  // ---- Templates ----
  engine::ObjectRef trap_slot_template;
  engine::ObjectRef duckling_template;
  engine::ObjectRef small_trap_template;
  engine::ObjectRef lasted_trap_template;
  engine::ObjectRef river_segment_template;
  engine::ObjectRef bank_segment_template;
  engine::ObjectRef scenery_template;
  engine::ObjectRef leaderboard_row_template;
  engine::ObjectRef coin_template;

 private:
  void build_ui();
  void build_world();
  void build_course_templates();
};

}  // namespace game
