// The backend deployed as an operator runs it at scale, end to end: nginx from Debian with the
// site file of deploy/ in front of ducktrail-server instances, the game talking to nginx. A new
// player clears the tutorial level and buys a duck; in a second session an instance is killed
// with SIGKILL as a run ends, and the game's retries (the same Idempotency-Keys) finish once an
// instance answers again; a third start on the device shows every coin, level and duck, none
// counted twice. Each database engine is a row of the table below: SQLite serves one instance
// (a second process on its file is refused), which is started again after the kill; PostgreSQL
// serves two, and nginx passes the killed one's requests on to the other, which finishes the
// session while the killed one stays down.
// Then the deployment's files on their own: nginx's X-Forwarded-For read by the instances, and
// the systemd unit's command line accepted by the program.
#include "support/server/deployment.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "game_process.h"
#include "support/server/postgres_cluster.h"
#include "support/server/test_server.h"

namespace {

using test::owned_store_button;

using test::wait_for;

using namespace std::chrono_literals;
using ducktrail::test_support::Deployment;
using ducktrail::test_support::DeploymentOptions;
using nlohmann::json;

// The database of one test's deployment, there for as long as the test holds it (an engine
// with a server of its own runs it meanwhile).
class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  virtual std::string url() const = 0;  // what the instances' --db takes
};

class SqliteFile : public TestDatabase {
 public:
  explicit SqliteFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::string url() const override { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A new database of the test run's PostgreSQL cluster, dropped with this.
class PostgresDatabase : public TestDatabase {
 public:
  std::string url() const override { return database_.url(); }

 private:
  ducktrail::test_support::TestDatabase database_;
};

struct Engine {
  std::string name;
  // The database for a deployment whose files live in `folder`.
  std::function<std::unique_ptr<TestDatabase>(const std::filesystem::path& folder)> database;
  int instances;
  bool restart_killed;  // the killed instance must come back (it was the only one)
};

const std::vector<Engine>& engines() {
  static const std::vector<Engine> table = {
      {"SQLite",
       [](const std::filesystem::path& folder) {
         return std::make_unique<SqliteFile>(folder / "backend.db");
       },
       1, true},
      {"PostgreSQL",
       [](const std::filesystem::path&) -> std::unique_ptr<TestDatabase> {
         return std::make_unique<PostgresDatabase>();
       },
       2, false},
  };
  return table;
}

std::vector<json> report_lines(const std::filesystem::path& path) {
  std::vector<json> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    json run = json::parse(line, nullptr, false);  // a line being written is not read yet
    if (run.is_object()) lines.push_back(std::move(run));
  }
  return lines;
}

// What the runs of a report earned: one coin per duckling and one level cleared per cleared run.
struct Earned {
  int coins = 0, levels_cleared = 0;
};
Earned earned_by(const std::vector<json>& runs) {
  Earned earned;
  for (const json& run : runs) {
    if (run["result"] != "cleared") continue;
    earned.coins += run["ducklings"].get<int>();
    ++earned.levels_cleared;
  }
  return earned;
}

// The device's balances as the backend holds them, read through nginx.
struct Holdings {
  int coins = -1, levels_cleared = -1, player_level = -1;
};
Holdings read_holdings(const std::string& url, const std::string& device) {
  Holdings holdings;
  httplib::Client client(url);
  auto login = client.Post("/v1/ducktrail/login/device",
                           json{{"device_id", device}, {"create_account", false}}.dump(), "application/json");
  if (!login || login->status != 200) {
    ADD_FAILURE() << "login through nginx: " << (login ? login->body : httplib::to_string(login.error()));
    return holdings;
  }
  const httplib::Headers auth = {
      {"Authorization", "Bearer " + json::parse(login->body)["session_ticket"].get<std::string>()}};
  auto inventory = client.Get("/v1/ducktrail/inventory", auth);
  if (!inventory || inventory->status != 200) {
    ADD_FAILURE() << "inventory through nginx: "
                  << (inventory ? std::to_string(inventory->status) + " " + inventory->body
                                : httplib::to_string(inventory.error()));
    return holdings;
  }
  const json balances = json::parse(inventory->body)["balances"];
  holdings.coins = balances.value("CO", -1);
  holdings.levels_cleared = balances.value("LA", -1);
  holdings.player_level = balances.value("LV", -1);
  return holdings;
}

// Access-log lines from `from` on whose status is not 200.
std::vector<std::string> failed_requests(const std::string& log, std::size_t from) {
  std::vector<std::string> failed;
  std::istringstream lines(log.substr(std::min(from, log.size())));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string method, uri, status;
    fields >> method >> uri >> status;
    if (status != "200") failed.push_back(line);
  }
  return failed;
}

class DeploymentEndToEnd : public ::testing::TestWithParam<Engine> {};

TEST_P(DeploymentEndToEnd, AnInstanceKilledMidSessionLosesNothingAndCountsNothingTwice) {
  const Engine& engine = GetParam();
  test::TemporaryFolder folder;
  const std::unique_ptr<TestDatabase> database = engine.database(folder.path());
  Deployment deployment(folder / "deployment", DeploymentOptions{database->url(), engine.instances, {}});
  const std::string device = "e2e-deployment-device-01";
  const std::vector<std::string> profile = {
      "--headless", "--backend-url", deployment.url(),          "--device-id",
      device,       "--data-dir",    (folder / "game").string()};
  auto with_profile = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), profile.begin(), profile.end());
    return arguments;
  };

  // First session: the tutorial run cleared, its prize, a duck bought, one more run.
  const test::GameRun first = test::run_game(with_profile({"--autoplay", "--runs", "2", "--seed", "5",
                                                           "--report", (folder / "first.jsonl").string()}),
                                             folder.path());
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(test::log_contains(first.state, "successfully decreased CO by 100")) << first.state["log"];
  const int bought = owned_store_button(first.state);
  ASSERT_NE(bought, 0) << "a duck was bought";
  const Earned first_earned = earned_by(report_lines(folder / "first.jsonl"));
  ASSERT_GE(first_earned.levels_cleared, 1) << "the tutorial level was cleared";
  const Holdings after_first = read_holdings(deployment.url(), device);
  EXPECT_EQ(after_first.coins, first.state["coins"]);
  EXPECT_EQ(after_first.coins, first_earned.coins) << "the tutorial prize paid for the duck";
  EXPECT_EQ(after_first.levels_cleared, first_earned.levels_cleared);
  EXPECT_EQ(after_first.player_level, 1);

  // Second session: the instance serving it is killed as the first of its runs ends, while
  // that run's writes are on their way.
  const std::filesystem::path second_report = folder / "second.jsonl";
  test::GameProcess second(with_profile({"--autoplay", "--runs", "3", "--report", second_report.string()}),
                           folder.path());
  ASSERT_TRUE(wait_for([&] { return !report_lines(second_report).empty(); }, 120s)) << second.output_so_far();
  const std::size_t log_at_kill = deployment.nginx().access_log().size();
  deployment.kill_instance(0);
  // The game meets the killed instance (nginx answers 503 in its place, or passes the request on
  // to another instance) before it comes back.
  ASSERT_TRUE(wait_for(
      [&] {
        const std::string log = deployment.nginx().access_log();
        if (engine.restart_killed) return !failed_requests(log, log_at_kill).empty();
        return log.find(deployment.instance_address(0) + ", ", log_at_kill) != std::string::npos;
      },
      60s))
      << deployment.nginx().access_log().substr(log_at_kill);
  if (engine.restart_killed) deployment.start_instance(0);
  const test::GameRun second_run = second.wait();
  ASSERT_EQ(second_run.exit_code, 0) << second_run.output;
  const Earned second_earned = earned_by(report_lines(second_report));
  ASSERT_EQ(report_lines(second_report).size(), 3u);

  // Third start: whatever the second left waiting is sent first; then the profile shows it all.
  const test::GameRun third = test::run_game(with_profile({"--frames", "240"}), folder.path());
  ASSERT_EQ(third.exit_code, 0) << third.output;
  EXPECT_EQ(std::filesystem::file_size(folder / "game" / "outbox.journal"), 0u) << "nothing left waiting";
  const Holdings held = read_holdings(deployment.url(), device);
  EXPECT_EQ(held.coins, after_first.coins + second_earned.coins) << "every coin once";
  EXPECT_EQ(held.levels_cleared, after_first.levels_cleared + second_earned.levels_cleared);
  EXPECT_EQ(held.player_level, 1);
  EXPECT_EQ(third.state["coins"], held.coins);
  EXPECT_EQ(third.state["playerlevel_adjustment"], held.levels_cleared);
  EXPECT_EQ(third.state["playerlevel"], 1);
  EXPECT_EQ(owned_store_button(third.state), bought) << "the duck is still the player's";
}

// The status of a device login sent to nginx at `port` from the loopback address `source`.
int login_status_from(const std::string& source, int port, const std::string& device) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return 0;
  }
  const std::string body = json{{"device_id", device}, {"create_account", true}}.dump();
  const std::string request =
      "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: game\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  ::close(fd);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// nginx names each player in X-Forwarded-For and the instances trust it there, so the limits
// per client address hold per player: one who spends the login burst does not lock out another
// player behind the same nginx.
TEST(DeploymentFiles, TheLimitsPerClientAddressKeyOnThePlayerBehindNginx) {
  test::TemporaryFolder folder;
  Deployment deployment(folder / "deployment", DeploymentOptions{(folder / "backend.db").string(),
                                                                 1,
                                                                 {"--login-burst-per-address", "2",
                                                                  "--login-rate-per-address", "0.001"}});
  const int port = std::stoi(deployment.url().substr(deployment.url().rfind(':') + 1));
  EXPECT_EQ(login_status_from("127.0.0.2", port, "xff-device-000001"), 200);
  EXPECT_EQ(login_status_from("127.0.0.2", port, "xff-device-000002"), 200);
  EXPECT_EQ(login_status_from("127.0.0.2", port, "xff-device-000003"), 429) << "that player's burst is spent";
  EXPECT_EQ(login_status_from("127.0.0.3", port, "xff-device-000004"), 200) << "another player's is not";
}

INSTANTIATE_TEST_SUITE_P(Engines, DeploymentEndToEnd, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<Engine>& info) { return info.param.name; });

// The systemd unit's command line, with its placeholders filled in as systemd would, starts the
// server: every flag it names is one the program takes.
TEST(DeploymentFiles, TheSystemdUnitsCommandLineStartsTheServer) {
  test::TemporaryFolder folder;
  std::ifstream unit(ducktrail::test_support::deploy_folder() / "systemd" / "ducktrail-server@.service");
  ASSERT_TRUE(unit);
  std::string exec_start;
  for (std::string line; std::getline(unit, line);) {
    if (line.rfind("ExecStart=", 0) == 0) exec_start = line.substr(10);
  }
  ASSERT_FALSE(exec_start.empty());
  const int port = ducktrail::test_support::free_port();
  const std::vector<std::pair<std::string, std::string>> filled = {
      {"/usr/local/bin/ducktrail-server", ducktrail::test_support::server_binary().string()},
      {"%i", std::to_string(port)},
      {"${DUCKTRAIL_DB}", (folder / "backend.db").string()},
      {"/etc/ducktrail/title.toml", ducktrail::test_support::shipped_title_config().string()},
      {"$DUCKTRAIL_SERVER_OPTIONS", "--trusted-proxy 127.0.0.1 --log-level warn"},
  };
  for (const auto& [placeholder, value] : filled) {
    const auto at = exec_start.find(placeholder);
    ASSERT_NE(at, std::string::npos) << placeholder << " in " << exec_start;
    exec_start.replace(at, placeholder.size(), value);
  }
  std::istringstream words(exec_start);
  std::vector<std::string> arguments;
  for (std::string word; words >> word;) arguments.push_back(word);
  ASSERT_EQ(arguments.front(), ducktrail::test_support::server_binary().string());
  arguments.erase(arguments.begin());
  ducktrail::test_support::ServerProcess server(
      arguments, {"DUCKTRAIL_DEVICE_SECRET=systemd-unit-test-secret-0123456789abcdef"});
  EXPECT_EQ(server.wait_until_listening(), port) << server.standard_error();
  EXPECT_EQ(server.stop(), 0) << server.standard_error();
}

}  // namespace
