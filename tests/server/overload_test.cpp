// Handlers stalled on storage (another process holds the database's write lock): requests past
// the handler queue are answered 503 overloaded with Retry-After at once instead of waiting,
// /healthz is still answered, and stop() lets the stalled requests finish and answer before the
// server is gone. With the queue bounded in time, requests that waited past the bound are
// answered the same way instead of being run, and change nothing.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <thread>

#include "raw_connection.h"
#include "server/sqlite_connection.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// The index of the first connection with something to read, or -1 after `timeout`.
int first_readable(std::vector<RawConnection>& connections, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (auto& connection : connections) fds.push_back({connection.fd(), POLLIN, 0});
  if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return -1;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents) return static_cast<int>(i);
  }
  return -1;
}

std::string add_five(const Client& player) {
  const std::string body = R"({"currency":"CO","amount":5})";
  return "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + player.ticket() +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void expect_overloaded(const RawAnswer& answer) {
  EXPECT_EQ(answer.status, 503) << answer.head;
  EXPECT_EQ(answer.code(), "overloaded") << answer.body;
  EXPECT_EQ(answer.header("Retry-After"), "1");
}

TEST(StalledHandlers, AFullQueueIsRefusedAtOnceAndStopLetsTheOthersFinish) {
  ServerOptions options;
  options.handler_threads = 1;
  options.handler_queue = 1;
  TestServer server(options);
  const int port = server.port();
  Client player = server.player("stalled-device");
  const std::string add = add_five(player);

  sqlite::Connection lock(server.options().database_path.string(), 1000);
  lock.execute("BEGIN EXCLUSIVE");
  std::vector<RawConnection> writes;
  for (int i = 0; i < 3; ++i) {
    writes.emplace_back(port);
    ASSERT_TRUE(writes.back().send_text(add));
  }
  // One write holds the only handler thread, one waits in the queue, the third is refused.
  const int refused_at = first_readable(writes, std::chrono::seconds(10));
  ASSERT_GE(refused_at, 0) << "no answer while the handlers are stalled";
  expect_overloaded(writes[refused_at].read_answer());
  EXPECT_EQ(first_readable(writes, std::chrono::milliseconds(0)), -1) << "a stalled write was answered";
  EXPECT_EQ(server.client().get("/healthz").status, 200);
  writes.erase(writes.begin() + refused_at);

  std::thread stopping([&] { server.server().stop(); });
  // Once nothing is accepted any more, stop() is waiting for the stalled requests.
  for (int attempt = 0; attempt < 500 && RawConnection(port).connected(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock.execute("ROLLBACK");
  std::vector<std::int64_t> balances;
  for (auto& write : writes) {
    const RawAnswer answer = write.read_answer();
    EXPECT_EQ(answer.status, 200) << answer.head << "\n" << answer.body;
    EXPECT_EQ(answer.header("Connection"), "close");
    const auto json = nlohmann::json::parse(answer.body, nullptr, false);
    if (json.is_object() && json.contains("balance")) balances.push_back(json["balance"].get<std::int64_t>());
  }
  stopping.join();
  std::sort(balances.begin(), balances.end());
  EXPECT_EQ(balances, (std::vector<std::int64_t>{5, 10}));

  server.restart();
  Client again = server.client();
  again.set_ticket(player.ticket());
  EXPECT_EQ(again.get(Client::route("inventory")).json["balances"]["CO"], 10);
}

TEST(StalledHandlers, RequestsThatWaitedPastTheTimeBoundAreRefusedAndChangeNothing) {
  ServerOptions options;
  options.handler_threads = 1;
  options.handler_queue = 8;  // room to spare: only the time bound refuses here
  options.handler_queue_wait = std::chrono::milliseconds(100);
  TestServer server(options);
  const int port = server.port();
  Client player = server.player("stale-device");
  const std::string add = add_five(player);

  sqlite::Connection lock(server.options().database_path.string(), 1000);
  lock.execute("BEGIN EXCLUSIVE");
  // The first write holds the only handler thread; the second waits behind it, and by the time
  // the third comes the second has waited past the bound, so the third is refused at once.
  std::vector<RawConnection> writes;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    writes.emplace_back(port);
    ASSERT_TRUE(writes.back().send_text(add));
  }
  const int refused_at = first_readable(writes, std::chrono::seconds(10));
  ASSERT_EQ(refused_at, 2) << "the write behind a stale queue was not refused while the handler was held";
  expect_overloaded(writes[2].read_answer());
  EXPECT_EQ(server.client().get("/healthz").status, 200);

  // Freed, the thread finishes the first write and is handed the second only to refuse it.
  lock.execute("ROLLBACK");
  const RawAnswer served = writes[0].read_answer();
  EXPECT_EQ(served.status, 200) << served.head << "\n" << served.body;
  expect_overloaded(writes[1].read_answer());
  Client reader = server.client();
  reader.set_ticket(player.ticket());
  EXPECT_EQ(reader.get(Client::route("inventory")).json["balances"]["CO"], 5)
      << "a refused write was applied";

  // The refusals sent nobody away for good: with the queue drained, a write is served again, on
  // the connection that was refused.
  ASSERT_TRUE(writes[1].send_text(add));
  const RawAnswer again = writes[1].read_answer();
  EXPECT_EQ(again.status, 200) << again.head << "\n" << again.body;
  EXPECT_EQ(reader.get(Client::route("inventory")).json["balances"]["CO"], 10);
}

}  // namespace
}  // namespace ducktrail::server::testing
