// The settling client between the game and its backend client: each call counts as in flight
// until its answer (success or failure) is handed on; answers reach the frame's queue only when
// handed on, in the order they arrived; a wait ends once every call in flight has answered.
#include "app/game/settled_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/fake_backend_client.h"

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
  EXPECT_EQ(backend.hand_on_answers(20ms), 0u);
  EXPECT_EQ(backend.in_flight(), 1u);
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

}  // namespace
