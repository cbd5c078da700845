// Concurrent writes never lose an update: 32 clients of one player add 1 coin 100 times each
// at the same time, and every answer shows a different balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

TEST(Concurrency, ThirtyTwoClientsAddingInParallelLoseNothing) {
  // One device with 33 sessions at once: more logins of it than a phone makes.
  ServerOptions options;
  options.login_limits.login_per_device.burst = 64;
  TestServer server(options);
  Client owner = server.player("shared-wallet-device");
  ASSERT_EQ(owner.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 17}}).status, 200);

  constexpr int clients = 32;
  constexpr int adds = 100;
  std::mutex mutex;
  std::vector<std::int64_t> balances;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      Client client = server.player("shared-wallet-device");  // its own session and connection
      std::vector<std::int64_t> mine;
      for (int i = 0; i < adds; ++i) {
        Answer answer = client.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 1}});
        if (answer.status != 200) {
          std::lock_guard lock(mutex);
          failures.push_back(std::to_string(answer.status) + " " + answer.body);
          continue;
        }
        mine.push_back(answer.json["balance"].get<std::int64_t>());
      }
      std::lock_guard lock(mutex);
      balances.insert(balances.end(), mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  EXPECT_EQ(owner.get(Client::route("inventory")).json["balances"]["CO"], 17 + clients * adds);
  // Each add saw the one before it: the answers are exactly 18, 19, ..., 3217.
  std::sort(balances.begin(), balances.end());
  ASSERT_EQ(balances.size(), static_cast<std::size_t>(clients * adds));
  for (std::size_t i = 0; i < balances.size(); ++i) ASSERT_EQ(balances[i], 18 + static_cast<std::int64_t>(i));
}

}  // namespace
}  // namespace ducktrail::server::testing
