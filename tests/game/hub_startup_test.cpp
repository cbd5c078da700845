// The hub's start: frame-rate settings, the first course behind the main panel, the login
// request with the device id and title id, the per-frame counters, the five profile requests
// after a login and their answers in any order, and a failed login.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"
#include "hub_fixture.h"

namespace game {

namespace {

// Takes the hub from its start hook through login and checks what it sends, logs and shows. Scene
// fields that the start should read or override are set before start_game(); afterwards the test
// plays the backend by hand, succeeding or failing a request by its index and running frames
// before it looks at the result. The login is request 0, and its success sends the five profile
// reads as requests 1 to 5, which the tests tell apart by those numbers. Course size is measured
// by counting the laid-out pieces that carry a trapattached component.
int trap_slots_in_course(const spawner& layout) {
  return static_cast<int>(std::count_if(layout.allprefabs.begin(), layout.allprefabs.end(), [](auto& piece) {
    // The piece check skips empty references before they are dereferenced. The lambda's parameter
    // is generic, so the call needs the template keyword for the angle bracket to parse.
    return piece && piece->template get_component<trapattached>() != nullptr;
  }));
}

class HubStartup : public HubFixture {};

TEST_F(HubStartup, CourseHasThirtySlotsPlusOnePerClearedLevelUpToSixty) {
  struct Case {
    int32_t levels_cleared;
    int expected_slots;
  };
  // The rule is 30 plus the levels cleared, capped at 60: 29 gives 59, the last value under the
  // cap, 30 lands exactly on it, and 31 and 500 show that it holds.
  for (Case c : {Case{0, 30}, Case{1, 31}, Case{29, 59}, Case{30, 60}, Case{31, 60}, Case{500, 60}}) {
    SCOPED_TRACE("levels cleared " + std::to_string(c.levels_cleared));
    EXPECT_EQ(gamemanager::trap_slot_count(c.levels_cleared), c.expected_slots);
  }
  // The same rule through the real start hook: the course laid out at start has that many slots.
  hub().playerlevel_adjustment = 29;
  // The cleared levels must be in place before this call, because the course is laid out during
  // the start. 30 + 29 = 59 differs from both the default 30 and the cap, so an ignored field
  // would show.
  start_game();
  EXPECT_EQ(trap_slots_in_course(course()), 59);
}

TEST_F(HubStartup, StartSetsFrameRateLaysOutCourseAndSendsOnlyTheLogin) {
  // Scene values that the start must override.
  hub().currentlevel = 3;
  // The button and the camera are put in the opposite of the state the start must leave them in,
  // so the checks below cannot pass by default.
  hub().adx2_button->set_active(false);
  camera_object->get_component<camera>()->set_enabled(false);

  start_game();

  EXPECT_EQ(scene.clock().vsync_count(), 0);
  EXPECT_EQ(scene.clock().target_frame_rate(), 45);
  EXPECT_EQ(hub().currentlevel, 0);
  EXPECT_EQ(log_texts(), std::vector<std::string>{"0"}) << "Preload logs the course kind, nothing else yet";
  EXPECT_EQ(trap_slots_in_course(course()), 30);
  EXPECT_TRUE(shown(hub().adx2_button));
  EXPECT_TRUE(camera_object->get_component<camera>()->enabled());
  EXPECT_TRUE(shown(hub().mainpanel_UI));
  EXPECT_FALSE(shown(steering_object));

  // Comparing the whole list also proves that no profile read goes out before the login is
  // answered.
  ASSERT_EQ(backend.kinds(), std::vector<std::string>{"login/device"});
  const auto& login = backend.last("login/device").arguments;
  EXPECT_EQ(login["device_id"], kDeviceId);
  EXPECT_EQ(login["create_account"], true);
  EXPECT_EQ(backend.title_id(), settings.title_id) << "a client without a title id gets the built-in one";
}

TEST_F(HubStartup, TitleIdAlreadySetOnTheClientIsKept) {
  // Set before the start, since that is when the hub fills in its own title id if the client has
  // none.
  backend.set_title_id("hosted-title");
  start_game();
  EXPECT_EQ(backend.title_id(), "hosted-title");
}

TEST_F(HubStartup, DeviceIdNeverReachesTheLog) {
  start_game();
  log_in("A1");
  answer_inventory({{"CO", 3}, {"LV", 1}});
  // An empty log would let the loop below pass without looking at a single line.
  ASSERT_FALSE(log_texts().empty());
  for (const auto& line : log_texts()) EXPECT_EQ(line.find(kDeviceId), std::string::npos) << line;
}

TEST_F(HubStartup, CountersFollowTheChainAndTheCoinsEveryFrame) {
  hub().coins = 12;  // the scene's value before any profile arrives
  start_game();
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "12");
  EXPECT_EQ(text_of(hub().duckscount_ingame), "0");

  fill_chain(3);
  // A negative amount is shown with its sign, not clamped to 0.
  hub().coins = -5;
  run_frames(1);
  EXPECT_EQ(hub().duckcount, 3);
  EXPECT_EQ(text_of(hub().duckscount_ingame), "3");
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "-5");

  // The count keeps following the list in every phase, e.g. after a game over.
  hub().GameOver();
  // The list is changed directly, with no call to the hub, so the label can go from 3 to 2 only if
  // the frame reads the list's size again.
  mother_duck().LittleDucks.pop_back();
  run_frames(1);
  EXPECT_EQ(text_of(hub().duckscount_ingame), "2");
}

TEST_F(HubStartup, LoginSuccessSendsTheFiveRequestsInOrderAndRecordsTheAccount) {
  start_game();
  log_in("acct-42");

  EXPECT_EQ(hub().myid, "acct-42");
  const std::vector<std::string> expected = {"login/device", "statistics/get", "leaderboard",
                                             "inventory",    "statistics/get", "profile"};
  // Stops the test on a wrong list, as the checks below index into it. Two requests share the kind
  // "statistics/get", so only their positions separate the "ducks" read from the "duckchoice"
  // read.
  ASSERT_EQ(backend.kinds(), expected);
  const auto& sent = backend.requests();
  EXPECT_EQ(sent[1].arguments["names"], nlohmann::json::array({"ducks"}));
  EXPECT_EQ(sent[2].arguments["statistic"], "ducks");
  EXPECT_EQ(sent[2].arguments["start"], 0);
  EXPECT_EQ(sent[2].arguments["max"], 20);
  EXPECT_EQ(sent[4].arguments["names"], nlohmann::json::array({"duckchoice"}));
  // Skips the "0" line that the start has already logged.
  EXPECT_EQ(log_since(1), std::vector<std::string>{"Login Success."});
}

// The five answers after a login, delivered in several orders: each lands in its own field.
class HubLoginAnswers : public HubFixture, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(HubLoginAnswers, EveryAnswerIsAppliedWhateverTheOrder) {
  start_game();
  log_in("me");
  // Request indices: 1 ducks, 2 leaderboard, 3 inventory, 4 duckchoice, 5 profile.
  for (int index : GetParam()) {
    switch (index) {
      case 1:
        backend.succeed(1, std::vector<platform::StatisticValue>{{"ducks", 9}});
        break;
      case 2:
        backend.succeed(2, std::vector<platform::LeaderboardEntry>{{"me", std::nullopt, 0, 9}});
        break;
      case 3: {
        platform::Inventory inventory;
        // The three balances differ, so one that lands in the wrong field shows: "CO" goes to
        // coins, "LV" to playerlevel and "LA" to playerlevel_adjustment.
        inventory.balances = {{"CO", 250}, {"LV", 1}, {"LA", 4}};
        inventory.items = {{"duck3", "i1", "1"}};
        backend.succeed(3, inventory);
        break;
      }
      case 4:
        backend.succeed(4, std::vector<platform::StatisticValue>{{"duckchoice", 7}});
        break;
      case 5:
        backend.succeed(5, platform::Profile{"me", std::string("Quackers")});
        break;
    }
    // Each answer gets its own frame, so the answers are applied one at a time in the order under
    // test.
    run_frames(1);
  }
  run_frames(1);

  EXPECT_EQ(hub().ducks_leaderboard, 9);
  EXPECT_EQ(hub().coins, 250);
  EXPECT_EQ(hub().playerlevel, 1);
  EXPECT_EQ(hub().playerlevel_adjustment, 4);
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "250");
  EXPECT_TRUE(shown(hub().storebutton_duck3));
  // duck7 is the chosen duck but not an owned one: the frame and the texture below follow the
  // choice, while the store buttons follow the inventory.
  EXPECT_FALSE(shown(hub().storebutton_duck7));
  EXPECT_EQ(hub().playername, std::optional<std::string>("Quackers"));
  EXPECT_EQ(text_of(hub().UIdisplayname), "Quackers");
  EXPECT_TRUE(shown(hub().button_selected_frames[7]));
  EXPECT_EQ(hub().playercube->get_component<engine::MeshRenderer>()->material().texture("_MainTex"),
            hub().duck7);
  // "LV" 1: a returning player, no tutorial.
  EXPECT_TRUE(shown(hub().mainpanel_UI));
  EXPECT_FALSE(steering().tutorialmode);
}

INSTANTIATE_TEST_SUITE_P(Orders, HubLoginAnswers,
                         ::testing::Values(std::vector<int>{1, 2, 3, 4, 5}, std::vector<int>{5, 4, 3, 2, 1},
                                           std::vector<int>{3, 5, 1, 4, 2}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                           std::string name = "Answers";  // "Answers54321": the order they arrive in
                           // The order 3, 5, 1, 4, 2 gives "Answers35142"; each order needs a
                           // different name because test names in a suite must be unique.
                           for (int index : info.param) name += std::to_string(index);
                           return name;
                         });

TEST_F(HubStartup, LoginFailureLogsThreeLinesAndLeavesCourseAndMainPanel) {
  start_game();
  // A copy of the references, so that pieces of the first course can still be checked even if the
  // course's own list were replaced.
  const std::vector<engine::ObjectRef> first_course = course().allprefabs;
  ASSERT_FALSE(first_course.empty());

  backend.fail(backend.last("login/device").index,
               platform::BackendError{"/login/device", 400, "invalid_device_id", "device id too short"});
  // Several frames, so that a retry or a late rebuild of the course would have time to show.
  run_frames(3);

  const auto& lines = scene.log().lines();
  ASSERT_EQ(lines.size(), 4u);  // "0" from Preload, then the three failure lines
  EXPECT_EQ(lines[1], (engine::LogLine{engine::LogLevel::warning, "Login Failure."}));
  EXPECT_EQ(lines[2], (engine::LogLine{engine::LogLevel::error, "Here's some debug information:"}));
  // The error is written as path, status, code and message. The device id itself is not part of
  // it.
  EXPECT_EQ(lines[3], (engine::LogLine{engine::LogLevel::error,
                                       "/login/device: 400 invalid_device_id: device id too short"}));

  EXPECT_EQ(backend.kinds(), std::vector<std::string>{"login/device"}) << "no retry, no profile reads";
  EXPECT_TRUE(hub().myid.empty());
  EXPECT_TRUE(shown(hub().mainpanel_UI));
  EXPECT_FALSE(shown(steering_object));
  EXPECT_FALSE(steering().tutorialmode);
  for (const auto& piece : first_course) EXPECT_TRUE(piece) << "the first course stays in place";
  for (const auto& line : log_texts()) EXPECT_EQ(line.find(kDeviceId), std::string::npos) << line;
}

TEST_F(HubStartup, AfterFailedLoginARunCanStillBeClearedAndShowsThePanel) {
  start_game();
  backend.fail_network(backend.last("login/device").index);
  run_frames(1);
  press_start();
  // No frame runs between this call and the checks, so the panel and the level count cannot be
  // waiting for a backend answer.
  hub().ClearLevel();
  EXPECT_TRUE(shown(hub().ClearlevelUI));
  EXPECT_EQ(hub().playerlevel_adjustment, 1);
}

}  // namespace

}  // namespace game
