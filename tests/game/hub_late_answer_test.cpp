// Backend answers that arrive after the hub's object is gone. Every callback the hub hands the
// backend reaches it through its object's handle, so such an answer is dropped: nothing is
// logged, nothing is sent, nothing touches freed memory, and a new hub that took the old one's
// place in the scene never receives an answer meant for the old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "hub_fixture.h"

namespace game {

namespace {

enum class Answer { success, failure };

class HubLateAnswers : public HubFixture, public ::testing::WithParamInterface<Answer> {
 protected:
  // Destroys the hub's object, runs the frame at whose end it goes, and puts a fresh hub object
  // in its place (the scene reuses the freed slot). The new hub stays disabled, so it sends
  // nothing of its own; an answer that reached it would still log.
  void replace_hub() {
    scene.destroy(hub_object);
    run_frames(1);
    ASSERT_FALSE(hub_object) << "the old hub's handle reads as empty once its object is gone";
    successor = scene.create_object("GameManager");
    successor->add_component<gamemanager>().set_enabled(false);
  }

  // Answers every request still pending, each with a value of its kind or with a failure.
  void answer_everything_pending() {
    for (size_t index : backend.pending()) {
      if (GetParam() == Answer::failure) {
        backend.fail_network(index);
        continue;
      }
      const std::string kind = backend.requests()[index].kind;
      if (kind == "login/device") {
        backend.succeed(index, platform::LoginResult{"late-player", false});
      } else if (kind == "inventory") {
        backend.succeed(index, platform::Inventory{{{"duck3", "instance-1", "1"}}, {{"CO", 50}, {"LV", 0}}});
      } else if (kind == "statistics/get") {
        backend.succeed(index, std::vector<platform::StatisticValue>{});
      } else if (kind == "statistics/update") {
        backend.succeed(index);
      } else if (kind == "currency/add" || kind == "currency/subtract") {
        backend.succeed(index, platform::CurrencyResult{"CO", 10});
      } else if (kind == "leaderboard") {
        backend.succeed(index, std::vector<platform::LeaderboardEntry>{{"late-player", "Late", 0, 3}});
      } else if (kind == "profile") {
        backend.succeed(index, platform::Profile{"late-player", "Late"});
      } else if (kind == "profile/display-name") {
        backend.succeed(index, "Late");
      } else {
        ADD_FAILURE() << "no late answer written for request kind " << kind;
      }
    }
  }

  // After the answers' frame: no line logged, no request sent, the successor untouched.
  void expect_answers_dropped(size_t log_lines, size_t requests) {
    run_frames(3);
    EXPECT_EQ(log_texts().size(), log_lines) << "a late answer wrote to the log";
    EXPECT_EQ(backend.requests().size(), requests) << "a late answer sent a request";
    EXPECT_TRUE(backend.pending().empty());
    const gamemanager& fresh = *successor->get_component<gamemanager>();
    EXPECT_TRUE(fresh.myid.empty());
    EXPECT_EQ(fresh.coins, 0);
  }

  engine::ObjectRef successor;
};

TEST_P(HubLateAnswers, LoginAnswerAfterTheHubIsGone) {
  start_game();
  ASSERT_EQ(backend.kinds(), std::vector<std::string>{"login/device"});
  const size_t log_lines = log_texts().size();
  replace_hub();

  answer_everything_pending();
  expect_answers_dropped(log_lines, 1);
}

TEST_P(HubLateAnswers, ProfileAndRunAnswersAfterTheHubIsGone) {
  start_game();
  log_in("me");
  // A level cleared and a name typed, so writes are in flight beside the five profile reads.
  hub().duckcount = 3;
  hub().GrantCurrency("CO", 3);
  hub().UpdateLeaderBoard(3);
  hub().SubtractCurrency("CO", 1);
  hub().InputField_text->get_component<engine::Text>()->text = "Latecomer";
  hub().UpdateDisplayName_LeaderboardUI();
  const size_t requests = backend.requests().size();
  ASSERT_GE(backend.pending().size(), 9u);
  const size_t log_lines = log_texts().size();
  replace_hub();

  answer_everything_pending();
  expect_answers_dropped(log_lines, requests);
}

INSTANTIATE_TEST_SUITE_P(Answers, HubLateAnswers, ::testing::Values(Answer::success, Answer::failure),
                         [](const auto& info) {
                           return std::string(info.param == Answer::success ? "Succeeding" : "Failing");
                         });

}  // namespace

}  // namespace game
