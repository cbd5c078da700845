// Request logs: one line per answered request with method, route, status, latency and account,
// and never a device id, a ticket or the server secret, whatever the request carried.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "server/secret_file.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

// Routes the server's logger into a string for the life of the fixture.
class CapturedLog {
 public:
  CapturedLog() {
    spdlog::drop("ducktrail.server");
    logger_ = std::make_shared<spdlog::logger>("ducktrail.server",
                                               std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
    logger_->set_pattern("%v");
    spdlog::register_logger(logger_);
  }
  ~CapturedLog() { spdlog::drop("ducktrail.server"); }
  std::string text() {
    logger_->flush();
    return text_.str();
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> logger_;
};

std::vector<std::string> request_lines(const std::string& log) {
  static const std::regex request(R"(^(GET|POST|DELETE) (\S+) (\d{3}) \d+\.\d{3}ms account=(\S+)$)");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, request)) lines.push_back(line);
  }
  return lines;
}

TEST(RequestLog, OneLinePerRequestWithoutCredentials) {
  CapturedLog log;
  ServerOptions options;
  options.log_level = "debug";  // the most the server would ever write
  const std::string device = "log-probe-device-7731";
  std::string ticket;
  std::string account;
  std::string secret;
  {
    TestServer server(options);
    Client client = server.client();
    ASSERT_EQ(client.login(device).status, 200);
    ticket = client.ticket();
    account = client.account_id();
    EXPECT_EQ(client.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 2}}).status,
              200);
    EXPECT_EQ(client.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 5}}).status,
              409);
    EXPECT_EQ(
        client.post(Client::route("login/device"), json{{"device_id", "short"}, {"create_account", true}})
            .status,
        400);
    Client stranger = server.client();
    stranger.set_ticket(ticket.substr(0, 16) + std::string(64, 'e'));  // a forged ticket is not logged either
    EXPECT_EQ(stranger.get(Client::route("inventory")).status, 401);
    EXPECT_EQ(client.get("/v1/ducktrail/no-such-route").status, 404);
    std::ifstream secret_file(server.secret_file());
    std::getline(secret_file, secret);
  }
  const std::string text = log.text();
  const std::size_t expected = 6;
  // Lines of different connections may come in either order: match each expected line once.
  auto lines = request_lines(text);
  ASSERT_EQ(lines.size(), expected) << text;
  auto take = [&](const std::string& prefix) {
    for (auto line = lines.begin(); line != lines.end(); ++line) {
      if (line->rfind(prefix + " ", 0) != 0) continue;
      std::string found = *line;
      lines.erase(line);
      return found;
    }
    ADD_FAILURE() << "no line \"" << prefix << " ...\" in:\n" << text;
    return std::string();
  };
  EXPECT_NE(take("POST currency_add 200").find("account=" + account), std::string::npos);
  EXPECT_NE(take("GET inventory 401").find("account=-"), std::string::npos);
  for (const char* prefix :
       {"POST login_device 200", "POST currency_subtract 409", "POST login_device 400", "GET - 404"}) {
    take(prefix);
  }

  ASSERT_FALSE(secret.empty());
  for (const std::string& credential : {device, ticket, ticket.substr(16), secret, std::string("short")}) {
    EXPECT_EQ(text.find(credential), std::string::npos) << "the log holds \"" << credential << "\"";
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
