// The fake backend client that the game's tests drive: what it records, and that answers reach
// the callbacks only through the main-thread queue, in the order the test gives them.
#include "platform/backend/fake_backend_client.h"

#include <gtest/gtest.h>

namespace {

using platform::FakeBackendClient;

TEST(FakeBackendClientTest, RecordsRequestsAndAnswersThemInAnyOrderThroughTheQueue) {
  engine::MainThreadQueue queue;
  FakeBackendClient fake(queue);
  std::vector<std::string> ran;
  fake.login_with_device(
      "device-1", true, [&](const platform::LoginResult& r) { ran.push_back("login " + r.account_id); },
      [&](const platform::BackendError&) { ran.push_back("login failed"); });
  fake.add_currency(
      "CO", 7, [&](const platform::CurrencyResult& r) { ran.push_back("add " + std::to_string(r.balance)); },
      [&](const platform::BackendError& e) { ran.push_back("add failed " + platform::error_report(e)); });
  fake.update_statistics({{"ducks", 3}}, [&](const platform::Empty&) { ran.push_back("stats"); }, {});

  EXPECT_EQ(fake.kinds(), (std::vector<std::string>{"login/device", "currency/add", "statistics/update"}));
  EXPECT_EQ(fake.last("currency/add").arguments, (nlohmann::json{{"currency", "CO"}, {"amount", 7}}));
  EXPECT_EQ(fake.last("statistics/update").arguments["updates"][0]["value"], 3);
  EXPECT_THROW(fake.last("purchase"), std::out_of_range);

  fake.fail(1, "insufficient_funds", "too low");
  fake.succeed(0, platform::LoginResult{"A1", true});
  EXPECT_TRUE(ran.empty());  // nothing runs before the queue is drained
  EXPECT_EQ(fake.pending(), (std::vector<size_t>{2}));
  queue.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"add failed /currency/add: 400 insufficient_funds: too low",
                                           "login A1"}));

  fake.succeed(2);  // a request whose error callback is empty can still be answered
  queue.drain();
  EXPECT_EQ(ran.back(), "stats");
  EXPECT_TRUE(fake.pending().empty());
}

TEST(FakeBackendClientTest, MisuseByATestIsReportedNotIgnored) {
  engine::MainThreadQueue queue;
  FakeBackendClient fake(queue);
  fake.get_profile([](const platform::Profile&) {}, [](const platform::BackendError&) {});
  EXPECT_THROW(fake.succeed(0, platform::CurrencyResult{}), std::logic_error);  // wrong value type
  EXPECT_THROW(fake.succeed(5, platform::Profile{}), std::logic_error);         // no such request
  fake.succeed(0, platform::Profile{"A1", std::nullopt});
  EXPECT_THROW(fake.fail_network(0), std::logic_error);  // answered twice
}

}  // namespace
