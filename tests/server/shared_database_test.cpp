// Several servers on one PostgreSQL database, as behind a load balancer: a session from one is
// good at the others, a write acknowledged by one is read back at once at another, the same
// idempotency key sent to two of them applies once, concurrent spending never overdraws, and a
// server whose database goes away says so on /healthz and recovers when it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "support/server/postgres_cluster.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;
using test_support::PostgresCluster;
using test_support::TestDatabase;

const std::string shared_secret = "a device secret shared by every instance of the title";

// Two servers on one fresh database.
struct TwoInstances {
  TestDatabase database;
  std::unique_ptr<TestServer> a;
  std::unique_ptr<TestServer> b;

  explicit TwoInstances(ServerOptions options = {}) {
    // Catalog "2": a duck at each of the prices the tests pay.
    TitleConfig config = load_title_config(test_support::shipped_title_config());
    for (int price : {1, 2, 15}) {
      const std::string item = "priced" + std::to_string(price);
      config.catalogs["2"][item] = CatalogItem{item, "CO", price};
    }
    options.title_config = config;
    options.database_path = database.url();
    options.secret = shared_secret;
    options.login_limits.login_per_device.burst = 1000;
    options.login_limits.login_per_address.per_second = 0;
    options.login_limits.account_creation_per_address.per_second = 0;
    a = std::make_unique<TestServer>(options);
    b = std::make_unique<TestServer>(options);
  }
};

// The same player's client at another server: the ticket from the first login carries over.
Client same_player_at(const TestServer& server, const Client& player) {
  Client client = server.client();
  client.set_ticket(player.ticket());
  return client;
}

TEST(SharedDatabase, WritesAtOneInstanceAreReadAtAnotherAtOnce) {
  TwoInstances instances;
  Client at_a = instances.a->player("roaming-device");
  Client at_b = same_player_at(*instances.b, at_a);
  // Read at B first, so that anything B keeps in memory would be the old state.
  ASSERT_EQ(at_b.get(Client::route("inventory")).status, 200) << "a session of A is good at B";
  const Answer board_before = at_b.get(Client::route("leaderboard/ducks"));
  ASSERT_EQ(board_before.status, 200);
  EXPECT_TRUE(board_before.json["entries"].empty());

  ASSERT_EQ(at_a.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 40}}).status, 200);
  ASSERT_EQ(
      at_a.post(Client::route("purchase"),
                json{{"catalog_version", "2"}, {"item_id", "priced15"}, {"price", 15}, {"currency", "CO"}})
          .status,
      200);
  ASSERT_EQ(at_a.post(Client::route("statistics/update"),
                      json{{"updates", json::array({{{"name", "ducks"}, {"value", 7}}})}})
                .status,
            200);
  ASSERT_EQ(at_a.post(Client::route("profile/display-name"), json{{"display_name", "Roamer"}}).status, 200);

  const Answer inventory = at_b.get(Client::route("inventory"));
  EXPECT_EQ(inventory.json["balances"]["CO"], 25);
  ASSERT_EQ(inventory.json["items"].size(), 1u);
  EXPECT_EQ(inventory.json["items"][0]["item_id"], "priced15");
  EXPECT_EQ(at_b.post(Client::route("statistics/get"), json{{"names", json::array({"ducks"})}})
                .json["statistics"][0]["value"],
            7);
  EXPECT_EQ(at_b.get(Client::route("profile")).json["display_name"], "Roamer");
  // The writer's own server shows the new board at once; another server within its page lifetime.
  EXPECT_EQ(at_a.get(Client::route("leaderboard/ducks")).json["entries"].size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const Answer board_after = at_b.get(Client::route("leaderboard/ducks"));
  ASSERT_EQ(board_after.json["entries"].size(), 1u) << board_after.body;
  EXPECT_EQ(board_after.json["entries"][0]["display_name"], "Roamer");
  EXPECT_EQ(board_after.json["entries"][0]["value"], 7);

  // Another device logging in at B finds a new account; the first device at B finds its own.
  Client again = instances.b->client();
  const Answer login = again.login("roaming-device");
  EXPECT_EQ(login.json["account_id"], at_a.account_id());
  EXPECT_EQ(login.json["newly_created"], false);
}

// A player's own row on a page another server keeps in memory: each write acknowledged by A is
// on the page B serves right after, while B read that page just before the write.
TEST(SharedDatabase, OwnLeaderboardRowAtAnotherInstanceShowsTheWriteAtOnce) {
  TwoInstances instances;
  auto add_ducks = [](Client& player, int ducks) {
    return player
        .post(Client::route("statistics/update"),
              json{{"updates", json::array({{{"name", "ducks"}, {"value", ducks}}})}})
        .status;
  };
  for (const auto& [device, ducks] : {std::pair{"leading-rival", 100}, std::pair{"second-rival", 50}}) {
    Client rival = instances.a->player(device);
    ASSERT_EQ(add_ducks(rival, ducks), 200);
  }
  Client at_a = instances.a->player("climbing-device");
  Client at_b = same_player_at(*instances.b, at_a);
  const std::string top_two = Client::route("leaderboard/ducks") + "?max=2";

  struct Step {
    std::string what;
    std::function<int()> write;  // at A
    int position;                // on the top two at B; -1: not on them
    int value;
    std::optional<std::string> display_name;
  };
  const std::vector<Step> steps = {
      {"first ducks, below the page", [&] { return add_ducks(at_a, 1); }, -1, 1, std::nullopt},
      {"onto the page", [&] { return add_ducks(at_a, 59); }, 1, 60, std::nullopt},
      {"a name on the page",
       [&] {
         return at_a.post(Client::route("profile/display-name"), json{{"display_name", "Climber"}}).status;
       },
       1, 60, "Climber"},
      {"up to the top", [&] { return add_ducks(at_a, 60); }, 0, 120, "Climber"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(at_b.get(top_two).status, 200);  // B keeps the page from before the write
    ASSERT_EQ(step.write(), 200);
    const Answer board = at_b.get(top_two);
    ASSERT_EQ(board.status, 200);
    ASSERT_EQ(board.json["entries"].size(), 2u) << board.body;
    int position = -1;
    for (const json& entry : board.json["entries"]) {
      if (entry["account_id"] != at_a.account_id()) continue;
      position = entry["position"].get<int>();
      EXPECT_EQ(entry["value"], step.value) << board.body;
      EXPECT_EQ(entry.value("display_name", std::string()), step.display_name.value_or("")) << board.body;
    }
    EXPECT_EQ(position, step.position) << board.body;
  }
}

// Eight clients, four at each server, send the same keyed write at the same moment.
TEST(SharedDatabase, SameKeyAtTwoInstancesAppliesOnceAndBothAnswerAlike) {
  TwoInstances instances;
  Client owner = instances.a->player("keyed-device");
  struct Case {
    const char* route;
    json body;
  };
  const std::vector<Case> cases = {
      {"currency/add", {{"currency", "CO"}, {"amount", 5}}},
      {"purchase", {{"catalog_version", "2"}, {"item_id", "priced2"}, {"price", 2}, {"currency", "CO"}}},
      {"statistics/update", {{"updates", json::array({{{"name", "ducks"}, {"value", 3}}})}}},
  };
  for (int round = 0; round < 10; ++round) {
    for (const Case& c : cases) {
      const std::string key = std::string(c.route) + "-" + std::to_string(round);
      std::vector<Answer> answers(8);
      std::vector<std::thread> threads;
      std::promise<void> go;
      std::shared_future<void> ready = go.get_future().share();
      for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
          Client client = same_player_at(t % 2 ? *instances.b : *instances.a, owner);
          ready.wait();
          answers[t] = client.post(Client::route(c.route), c.body, {{"Idempotency-Key", key}});
        });
      }
      go.set_value();
      for (auto& thread : threads) thread.join();
      for (const Answer& answer : answers) {
        ASSERT_EQ(answer.status, 200) << c.route << ": " << answer.body;
        EXPECT_EQ(answer.body, answers[0].body) << c.route;
      }
    }
  }
  const Answer inventory = owner.get(Client::route("inventory"));
  EXPECT_EQ(inventory.json["balances"]["CO"], 10 * 5 - 10 * 2);
  EXPECT_EQ(inventory.json["items"].size(), 10u);
  EXPECT_EQ(owner.post(Client::route("statistics/get"), json{{"names", json::array({"ducks"})}})
                .json["statistics"][0]["value"],
            30);
}

// Clients at both servers spend one wallet, add to one statistic and buy from one balance at
// once: every acknowledged change is counted exactly once and no balance goes below zero.
TEST(SharedDatabase, ConcurrentWritersAtTwoInstancesLoseNothingAndNeverOverdraw) {
  TwoInstances instances;
  Client owner = instances.a->player("contested-device");
  ASSERT_EQ(owner.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 300}}).status, 200);
  constexpr int clients = 16;
  constexpr int rounds = 40;
  std::atomic<int> spent{0};
  std::atomic<int> bought{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Client client = same_player_at(c % 2 ? *instances.b : *instances.a, owner);
      for (int i = 0; i < rounds; ++i) {
        const Answer subtract =
            client.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 1}});
        const Answer buy = client.post(
            Client::route("purchase"),
            json{{"catalog_version", "2"}, {"item_id", "priced1"}, {"price", 1}, {"currency", "CO"}});
        const Answer add = client.post(Client::route("statistics/update"),
                                       json{{"updates", json::array({{{"name", "ducks"}, {"value", 1}}})}});
        std::lock_guard lock(mutex);
        if (subtract.status == 200) {
          EXPECT_GE(subtract.json["balance"].get<int>(), 0);
        }
        for (const Answer* answer : {&subtract, &buy}) {
          if (answer->status != 200 && answer->code() != "insufficient_funds")
            failures.push_back(answer->body);
        }
        if (add.status != 200) failures.push_back(add.body);
        spent += subtract.status == 200;
        bought += buy.status == 200;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  const Answer inventory = owner.get(Client::route("inventory"));
  EXPECT_EQ(inventory.json["balances"]["CO"], 300 - spent - bought);
  EXPECT_GE(inventory.json["balances"]["CO"].get<int>(), 0);
  EXPECT_EQ(spent + bought, 300) << "more asked for than there was: the wallet ends empty";
  EXPECT_EQ(inventory.json["items"].size(), static_cast<std::size_t>(bought.load()));
  EXPECT_EQ(owner.post(Client::route("statistics/get"), json{{"names", json::array({"ducks"})}})
                .json["statistics"][0]["value"],
            clients * rounds);
}

// Display names stay unique when two servers give one name to two players at the same moment.
TEST(SharedDatabase, OneNameGoesToOnePlayerWhenTwoInstancesRace) {
  TwoInstances instances;
  for (int round = 0; round < 10; ++round) {
    Client first = instances.a->player("first-claimant-" + std::to_string(round));
    Client second = instances.b->player("second-claimant-" + std::to_string(round));
    const std::string name = "Contested " + std::to_string(round);
    auto claim = [&](Client& client) {
      return std::async(std::launch::async, [&client, name] {
        return client.post(Client::route("profile/display-name"), json{{"display_name", name}});
      });
    };
    auto one = claim(first);
    auto two = claim(second);
    const std::multiset<int> statuses{one.get().status, two.get().status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 409})) << name;
  }
}

TEST(SharedDatabase, InstancesStartingTogetherOnANewDatabaseMigrateOnceAndShareTheSecret) {
  TestDatabase database;
  ServerOptions options;
  options.database_path = database.url();
  options.secret = shared_secret;
  std::vector<std::future<std::unique_ptr<TestServer>>> starting;
  for (int i = 0; i < 4; ++i)
    starting.push_back(std::async(std::launch::async, [&] { return std::make_unique<TestServer>(options); }));
  std::vector<std::unique_ptr<TestServer>> servers;
  for (auto& server : starting) servers.push_back(server.get());  // throws if one did not start
  Client player = servers[0]->player("early-device");
  EXPECT_EQ(same_player_at(*servers[3], player).get(Client::route("inventory")).status, 200);

  // A server with another secret would give every player a new account: refused.
  ServerOptions other = options;
  other.secret = "another secret, never this database's, long enough";
  try {
    TestServer wrong(other);
    ADD_FAILURE() << "a server with another device secret started";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("different device secret"), std::string::npos) << error.what();
  }
  // And one with no secret at all, since it cannot make up the one the others use.
  ServerOptions none = options;
  none.secret.clear();
  none.secret_path.clear();
  none.title_config_path = test_support::shipped_title_config();
  Server bare(none);
  const StartResult started = bare.start();
  EXPECT_FALSE(started.ok);
  EXPECT_NE(started.error.find("device secret given"), std::string::npos) << started.error;
}

// /healthz follows the database: 503 while it is down (so a load balancer stops sending), and
// calls answer 503 storage_unavailable, never 500; both recover once it is back.
TEST(SharedDatabase, HealthFollowsTheDatabaseAndServiceComesBack) {
  char pattern[] = "/tmp/ducktrail-pg-own-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  PostgresCluster cluster{std::filesystem::path(pattern)};
  ServerOptions options;
  options.database_path = cluster.url("postgres");
  options.secret = shared_secret;
  TestServer server(options);
  Client player = server.player("outage-device");
  Client health = server.client();
  ASSERT_EQ(health.get("/healthz").status, 200);

  cluster.stop();
  auto wait_for_health = [&](int status) {
    for (int i = 0; i < 200; ++i) {
      if (health.get("/healthz").status == status) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  EXPECT_TRUE(wait_for_health(503));
  const Answer refused = player.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 1}});
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.code(), "storage_unavailable");

  cluster.start();
  EXPECT_TRUE(wait_for_health(200));
  const Answer added = player.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 1}});
  EXPECT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.json["balance"], 1);
}

}  // namespace
}  // namespace ducktrail::server::testing
