// The login route's rate limits on the real server: logins per client address and per device,
// new accounts per address, keyed behind a trusted proxy on the hop it added; each refusal a 429
// with Retry-After that makes no account, while other addresses and devices go on. And refused
// logins are answered without the database's writer: they come back while it is held.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "raw_connection.h"
#include "server/sqlite_connection.h"
#include "support/server/server_process.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

RawAnswer login_from(int port, const std::string& source, const std::string& device, bool create,
                     const std::string& forwarded_for = "") {
  const std::string body = nlohmann::json{{"device_id", device}, {"create_account", create}}.dump();
  RawConnection connection(port, source);
  connection.send_text(
      "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
      (forwarded_for.empty() ? "" : "X-Forwarded-For: " + forwarded_for + "\r\n") +
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  return connection.read_answer();
}

void expect_throttled(const RawAnswer& answer, const std::string& limit, const std::string& what) {
  EXPECT_EQ(answer.status, 429) << what << ": " << answer.body;
  EXPECT_EQ(answer.header("Retry-After"), "1000") << what;
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  ASSERT_TRUE(json.is_object() && json.contains("error")) << what << ": " << answer.body;
  EXPECT_EQ(json["error"]["code"], "rate_limited") << what;
  EXPECT_FALSE(json["error"]["message"].get<std::string>().empty()) << what;
  EXPECT_EQ(json["error"]["details"]["limit"], limit) << what;
  EXPECT_EQ(json["error"]["details"]["retry_after_seconds"], 1000) << what;
}

// One login of a scenario and what it must get: 200, 404 (no account: a refused login made
// none) or 429 naming the limit.
struct Step {
  std::string source;
  std::string forwarded_for;
  std::string device;
  bool create;
  int status;
  std::string limit;
};

struct Scenario {
  std::string name;
  RateLimit LoginLimitSettings::*limit;
  std::uint32_t burst;  // at 0.001 a second: Retry-After 1000
  std::vector<std::string> trusted_proxies;
  std::vector<Step> steps;
};

TEST(LoginLimits, BurstBeyondALimitIsRefusedForThatClientOnly) {
  const std::string proxy = "127.0.0.9";
  const Scenario scenarios[] = {
      {"logins per address",
       &LoginLimitSettings::login_per_address,
       3,
       {},
       {
           {"127.0.0.2", "", "address-device-1", true, 200, ""},
           {"127.0.0.2", "", "address-device-2", true, 200, ""},
           {"127.0.0.2", "", "address-device-3", true, 200, ""},
           {"127.0.0.2", "", "address-device-4", true, 429, "login_per_address"},
           {"127.0.0.2", "", "address-device-1", true, 429, "login_per_address"},
           {"127.0.0.3", "", "address-device-4", false, 404, ""},
           {"127.0.0.3", "", "address-device-1", true, 200, ""},
       }},
      {"logins per device",
       &LoginLimitSettings::login_per_device,
       2,
       {},
       {
           {"127.0.0.2", "", "hammered-device", true, 200, ""},
           {"127.0.0.3", "", "hammered-device", true, 200, ""},
           {"127.0.0.4", "", "hammered-device", true, 429, "login_per_device"},
           {"127.0.0.4", "", "hammered-device", false, 429, "login_per_device"},
           {"127.0.0.2", "", "quiet-device", true, 200, ""},
       }},
      {"new accounts per address",
       &LoginLimitSettings::account_creation_per_address,
       2,
       {},
       {
           {"127.0.0.2", "", "new-device-1", true, 200, ""},
           {"127.0.0.2", "", "new-device-1", true, 200, ""},  // logging in to an account is not making one
           {"127.0.0.2", "", "new-device-1", true, 200, ""},
           {"127.0.0.2", "", "new-device-2", true, 200, ""},
           {"127.0.0.2", "", "new-device-3", true, 429, "account_creation_per_address"},
           {"127.0.0.2", "", "new-device-1", true, 200, ""},  // nor is it refused when no account may be made
           {"127.0.0.2", "", "new-device-3", false, 404, ""},
           {"127.0.0.3", "", "new-device-3", true, 200, ""},
       }},
      {"logins per address behind a trusted proxy",
       &LoginLimitSettings::login_per_address,
       2,
       {proxy},
       {
           {proxy, "203.0.113.1", "proxied-1", true, 200, ""},
           {proxy, "203.0.113.1", "proxied-2", true, 200, ""},
           {proxy, "203.0.113.1", "proxied-3", true, 429, "login_per_address"},
           {proxy, "192.0.2.1, 203.0.113.1", "proxied-3", true, 429, "login_per_address"},  // forged hop
           {proxy, "203.0.113.2", "proxied-3", true, 200, ""},
           {proxy, "", "proxied-4", true, 200, ""},  // the proxy's own request is the proxy's
           // From a peer that is no trusted proxy the header names nobody: the peer is the client.
           {"127.0.0.5", "203.0.113.3", "direct-1", true, 200, ""},
           {"127.0.0.5", "203.0.113.4", "direct-2", true, 200, ""},
           {"127.0.0.5", "203.0.113.5", "direct-3", true, 429, "login_per_address"},
       }},
  };
  for (const Scenario& scenario : scenarios) {
    ServerOptions options;
    (options.login_limits.*scenario.limit) = RateLimit{0.001, scenario.burst};
    options.trusted_proxies = scenario.trusted_proxies;
    TestServer server(options);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      const std::string what = scenario.name + ", step " + std::to_string(i + 1) + " (" + step.device + ")";
      const RawAnswer answer =
          login_from(server.port(), step.source, step.device, step.create, step.forwarded_for);
      if (step.status == 429) {
        expect_throttled(answer, step.limit, what);
      } else {
        EXPECT_EQ(answer.status, step.status) << what << ": " << answer.body;
        EXPECT_EQ(answer.header("Retry-After"), "") << what;
      }
    }
  }
}

TEST(LoginLimits, AClientThatWaitsAsToldIsLetIn) {
  ServerOptions options;
  options.login_limits.login_per_address = {2, 1};  // a login every half second
  TestServer server(options);
  ASSERT_EQ(login_from(server.port(), "127.0.0.2", "patient-device", true).status, 200);
  const RawAnswer refused = login_from(server.port(), "127.0.0.2", "patient-device", true);
  ASSERT_EQ(refused.status, 429) << refused.body;
  ASSERT_EQ(refused.header("Retry-After"), "1");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(login_from(server.port(), "127.0.0.2", "patient-device", true).status, 200);
}

TEST(LoginLimits, RefusedLoginsAreAnsweredWhileTheWriterIsHeld) {
  ServerOptions options;
  options.login_limits.account_creation_per_address = {0.001, 1};
  TestServer server(options);
  Client player = server.player("held-writer-player");  // the address's one new account
  // Another connection holds the database's write lock, as a long write elsewhere would: every
  // write, and anything else that goes through the writer, waits until it lets go.
  sqlite::Connection holder(server.options().database_path.string(), 1000);
  holder.execute("BEGIN IMMEDIATE");
  std::atomic<bool> added{false};
  Answer add;
  std::thread adding([&] {
    add = player.post(Client::route("currency/add"), nlohmann::json{{"currency", "CO"}, {"amount", 1}});
    added = true;
  });

  struct Refused {
    std::string body;
    int status;
    std::string code;
  };
  const Refused refusals[] = {
      {R"({"device_id":"never-seen-device","create_account":false})", 404, "account_not_found"},
      {R"({"device_id":"short","create_account":true})", 400, "invalid_device_id"},
      {R"({"create_account":true})", 400, "missing_field"},
      {"not json", 400, "invalid_json"},
      {R"({"device_id":"one-new-device-too-many","create_account":true})", 429, "rate_limited"},
  };
  for (const Refused& refusal : refusals) {
    Client other = server.client();
    const Answer answer = other.post(Client::route("login/device"), refusal.body);
    EXPECT_EQ(answer.status, refusal.status) << refusal.body << ": " << answer.body;
    EXPECT_EQ(answer.code(), refusal.code) << refusal.body;
    EXPECT_FALSE(added) << "the write was answered before the lock was let go";
  }
  holder.execute("COMMIT");
  adding.join();
  EXPECT_EQ(add.status, 200) << add.body;
  EXPECT_EQ(add.json["balance"], 1);
}

TEST(LoginLimits, CommandLineSetsTheLimits) {
  TemporaryFolder folder;
  auto arguments = test_support::server_arguments(folder / "backend.db");
  for (const char* argument : {"--login-rate-per-address", "0.001", "--login-burst-per-address", "2"})
    arguments.emplace_back(argument);
  test_support::ServerProcess process(arguments);
  const int port = process.wait_until_listening();
  ASSERT_GT(port, 0) << process.standard_error();
  EXPECT_EQ(login_from(port, "127.0.0.2", "flagged-device-1", true).status, 200);
  EXPECT_EQ(login_from(port, "127.0.0.2", "flagged-device-2", true).status, 200);
  expect_throttled(login_from(port, "127.0.0.2", "flagged-device-3", true), "login_per_address", "third");
  EXPECT_EQ(login_from(port, "127.0.0.3", "flagged-device-3", true).status, 200);
  EXPECT_EQ(process.stop(), 0);
}

}  // namespace
}  // namespace ducktrail::server::testing
