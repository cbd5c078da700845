// The settling client between the game and its backend client: each call counts as in flight
// until its answer (success or failure) is handed on; answers reach the frame's queue only when
// handed on, in the order they arrived; a wait ends once every call in flight has answered, or
// at its limit, after which the calls still unanswered are late: one warning names them, later
// waits do not wait for them, and each late answer is named when it arrives.
#include "app/game/settled_backend.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/fake_backend_client.h"
#include "platform/platform_log.h"

namespace {

using namespace std::chrono_literals;

TEST(SettledBackendTest, CountsEachCallUntilItsAnswerIsHandedOnToTheFrame) {
  engine::MainThreadQueue inbox;
  engine::MainThreadQueue frame;
  platform::FakeBackendClient inner(inbox);
  app::SettledBackendClient backend(inner, inbox, frame);
  backend.set_title_id("ducktrail");
  EXPECT_EQ(inner.title_id(), "ducktrail");

  std::vector<std::string> ran;
  backend.get_profile(
      [&](const platform::Profile& profile) { ran.push_back("profile " + profile.account_id); },
      [&](const platform::BackendError&) { ran.push_back("profile failed"); });
  backend.add_currency(
      "CO", 2, [&](const platform::CurrencyResult&) { ran.push_back("add"); },
      [&](const platform::BackendError& error) { ran.push_back("add failed " + error.code); });
  backend.call<platform::GetInventory>(
      {}, [&](const platform::Inventory&) { ran.push_back("inventory"); },
      [&](const platform::BackendError&) { ran.push_back("inventory failed"); });
  EXPECT_EQ(backend.in_flight(), 3u);
  EXPECT_EQ(inner.kinds(), (std::vector<std::string>{"profile", "currency/add", "inventory"}));

  inner.fail_network(1);
  inner.succeed(0, platform::Profile{"A1", std::nullopt});
  EXPECT_EQ(frame.drain(), 0u) << "nothing reaches the frame before it is handed on";
  EXPECT_EQ(backend.hand_on_answers(), 2u);
  EXPECT_EQ(backend.in_flight(), 1u);
  EXPECT_TRUE(ran.empty()) << "handed on to the frame's queue, not run";
  frame.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"add failed network_error", "profile A1"}));

  // A wait gives up at its limit while a call is unanswered, and ends when the answer is in.
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    inner.succeed(2, platform::Inventory{});
  });
  EXPECT_EQ(backend.hand_on_answers(10s), 1u);
  late.join();
  EXPECT_EQ(backend.in_flight(), 0u);
  frame.drain();
  EXPECT_EQ(ran.back(), "inventory");
}

TEST(SettledBackendTest, AWaitGoesOnAtItsLimitNamingTheLateRequestsOnceAndAgainWhenTheyAnswer) {
  std::ostringstream lines;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  platform::platform_log().sinks().push_back(sink);
  auto count = [&](const std::string& part) {
    const std::string all = lines.str();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  };

  engine::MainThreadQueue inbox;
  engine::MainThreadQueue frame;
  platform::FakeBackendClient inner(inbox);
  app::SettledBackendClient backend(inner, inbox, frame);
  std::vector<std::string> ran;
  backend.add_currency(
      "CO", 5, [&](const platform::CurrencyResult&) { ran.push_back("coins"); }, nullptr);
  backend.get_leaderboard(
      "ducks", 0, 20, [&](const std::vector<platform::LeaderboardEntry>&) { ran.push_back("board"); },
      nullptr);
  EXPECT_EQ(backend.pending_writes().count, 1u) << "the inner client's status, passed on";

  EXPECT_EQ(backend.hand_on_answers(20ms), 0u);
  EXPECT_EQ(backend.late(), 2u);
  EXPECT_EQ(
      count("backend: no answer within 20 ms to add_currency (/currency/add) and 1 more request; frames go "
            "on without waiting for it"),
      1u)
      << lines.str();

  // Later frames do not wait for late requests: only for the new one.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(backend.hand_on_answers(10s), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  backend.get_profile([&](const platform::Profile&) { ran.push_back("profile"); }, nullptr);
  std::thread answers([&] {
    std::this_thread::sleep_for(30ms);
    inner.succeed(1, std::vector<platform::LeaderboardEntry>{});
    inner.succeed(2, platform::Profile{});
  });
  EXPECT_EQ(backend.hand_on_answers(10s), 2u) << "the late answer comes in with the awaited one";
  answers.join();
  EXPECT_EQ(count("backend: the late answer to get_leaderboard (/leaderboard/ducks) arrived after"), 1u)
      << lines.str();
  EXPECT_EQ(count("no answer within"), 1u) << "one warning for the wait, not one per frame";
  EXPECT_EQ(backend.late(), 1u);
  frame.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"board", "profile"}));

  inner.succeed(0, platform::CurrencyResult{"CO", 5});
  EXPECT_EQ(backend.hand_on_answers(), 1u);
  EXPECT_EQ(count("backend: the late answer to add_currency (/currency/add) arrived after"), 1u);
  EXPECT_EQ(backend.in_flight(), 0u);
  EXPECT_EQ(backend.pending_writes().count, 0u);
  platform::platform_log().sinks().pop_back();
}

// While the client says the backend is away (its login or oldest write waits for another try),
// an answer cannot come soon: the wait ends at once with its warning, and waits again for the
// requests made once the backend is back.
TEST(SettledBackendTest, AWaitEndsAtOnceWhileTheBackendIsAway) {
  std::ostringstream lines;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  platform::platform_log().sinks().push_back(sink);

  engine::MainThreadQueue inbox;
  engine::MainThreadQueue frame;
  platform::FakeBackendClient inner(inbox);
  app::SettledBackendClient backend(inner, inbox, frame);
  inner.set_retrying(true);
  backend.add_currency("CO", 5, nullptr, nullptr);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(backend.hand_on_answers(10s), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(backend.late(), 1u);
  EXPECT_NE(lines.str().find("backend: no answer to add_currency (/currency/add) while the backend cannot be "
                             "reached; frames go on without waiting for it"),
            std::string::npos)
      << lines.str();

  inner.set_retrying(false);
  backend.get_profile(nullptr, nullptr);
  std::thread answer([&] {
    std::this_thread::sleep_for(30ms);
    inner.succeed(1, platform::Profile{});
  });
  EXPECT_EQ(backend.hand_on_answers(10s), 1u) << "waited for the answer of the backend that is back";
  answer.join();
  EXPECT_EQ(backend.late(), 1u);
  platform::platform_log().sinks().pop_back();
}

}  // namespace
