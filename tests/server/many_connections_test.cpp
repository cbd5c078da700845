// Thousands of connections that send nothing and hundreds that send a byte now and then cost the
// server no thread each: while they are all open, /healthz, a login and a read still answer.
// The clients come from many 127.0.0.0/8 addresses, so that the per-address cap is not what
// turns them away. How fast the answers come is the connections benchmark's business.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "raw_connection.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

constexpr int idle_count = 2000;
constexpr int slow_count = 200;

std::string source_address(int n) {
  return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

std::int64_t open_connections(Client& client) {
  const std::string text = client.get("/metrics").body;
  const std::string name = "\nducktrail_open_connections ";
  const auto at = text.find(name);
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size()));
}

TEST(ManyConnections, IdleAndTricklingClientsDoNotStarveTheOthers) {
  // The test holds both ends of every connection: raise the open-file limit as far as allowed.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t needed = 2 * (idle_count + slow_count) + 200;
  if (limit.rlim_cur < needed) GTEST_SKIP() << "needs an open-file limit of " << needed;

  ServerOptions options;
  // Long enough for every connection to stay open for the whole test.
  options.keep_alive_timeout = std::chrono::seconds(60);
  options.header_timeout = std::chrono::seconds(60);
  options.body_timeout = std::chrono::seconds(60);
  TestServer server(options);
  const int port = server.port();

  std::vector<RawConnection> idle;
  idle.reserve(idle_count);
  for (int i = 0; i < idle_count; ++i) {
    idle.emplace_back(port, source_address(i));
    ASSERT_TRUE(idle.back().connected()) << "connection " << i;
  }
  std::vector<RawConnection> slow;
  slow.reserve(slow_count);
  for (int i = 0; i < slow_count; ++i) {
    slow.emplace_back(port, source_address(idle_count + i));
    ASSERT_TRUE(slow.back().connected());
    // Half never finish their header, half never finish their body.
    ASSERT_TRUE(slow.back().send_text(i % 2 ? "POST /v1/ducktrail/currency/add HTTP/1.1\r\nX-Padding: "
                                            : "POST /v1/ducktrail/currency/add HTTP/1.1\r\n"
                                              "Content-Length: 60000\r\n\r\n{"));
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& connection : slow) connection.send_text("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  struct Join {
    std::atomic<bool>& done;
    std::thread& thread;
    ~Join() {
      done = true;
      thread.join();
    }
  } join{done, trickle};

  // Wait until the server has taken every connection in (connect() returns once the kernel has).
  Client client = server.client();
  std::int64_t open = 0;
  for (int attempt = 0; attempt < 1000 && open < idle_count + slow_count; ++attempt) {
    open = open_connections(client);
    if (open < idle_count + slow_count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(open, idle_count + slow_count) << "the server turned connections away";

  EXPECT_EQ(client.get("/healthz").status, 200);
  const Answer login = client.login("crowded-device");
  EXPECT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(client.get(Client::route("inventory")).status, 200);
  // And none of them was refused or cut to make room meanwhile.
  int closed = 0;
  for (auto& connection : idle) closed += connection.closed_now();
  for (auto& connection : slow) closed += connection.closed_now();
  EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace ducktrail::server::testing
