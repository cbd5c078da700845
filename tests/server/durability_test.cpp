// Acknowledged writes survive a kill -9 of the real ducktrail-server binary: players keep
// writing while the process is killed, and after a restart on the same database every write
// that was answered 200 is there, and nothing that was never sent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/server/server_process.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using test_support::server_arguments;
using test_support::ServerProcess;

using nlohmann::json;

struct Tally {
  int sent = 0;
  int acknowledged = 0;
};

// One player's writes of each kind: a coin added, one "ducks" added, a duck bought.
struct PlayerTally {
  Tally coins, ducks, items;
};

// What the writers have done so far, for the thread that decides when to kill the server.
struct Progress {
  std::atomic<int> logins_answered{0};
  std::atomic<int> acknowledged{0};
  std::atomic<int> writers_stopped{0};
};

// Keeps writing as `device` until a call fails in transport (the server is gone).
void write_until_killed(int port, const std::string& device, PlayerTally& tally, Progress& progress) {
  struct Stopped {
    Progress& progress;
    ~Stopped() { progress.writers_stopped.fetch_add(1); }
  } stopped{progress};
  Client client("127.0.0.1", port);
  const bool logged_in = client.login(device).status == 200;
  progress.logins_answered.fetch_add(1);
  if (!logged_in) return;
  auto count = [&](Tally& kind, const Answer& answer) {
    if (answer.status == 200) {
      ++kind.acknowledged;
      progress.acknowledged.fetch_add(1);
    }
    return answer.status != 0;
  };
  const json buy{{"catalog_version", "1"}, {"item_id", "duck1"}, {"price", 0}, {"currency", "CO"}};
  while (true) {
    ++tally.coins.sent;
    if (!count(tally.coins,
               client.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 1}})))
      return;
    ++tally.ducks.sent;
    if (!count(tally.ducks, client.post(Client::route("statistics/update"),
                                        json{{"updates", {{{"name", "ducks"}, {"value", 1}}}}}))) {
      return;
    }
    ++tally.items.sent;
    if (!count(tally.items, client.post(Client::route("purchase"), buy))) return;
  }
}

struct StoredCounts {
  int coins, items, ducks;
};

void expect_between(const Tally& tally, std::int64_t stored, const std::string& what) {
  EXPECT_GE(stored, tally.acknowledged) << what << ": an acknowledged write was lost";
  EXPECT_LE(stored, tally.sent) << what << ": more was stored than was sent";
}

TEST(Durability, AcknowledgedWritesSurviveKillNine) {
  TemporaryFolder dir;
  constexpr int players = 8;
  std::vector<PlayerTally> totals(players);
  for (int round = 0; round < 2; ++round) {
    ServerProcess process(server_arguments(dir / "backend.db"));
    const int port = process.wait_until_listening();
    ASSERT_GT(port, 0) << process.standard_error();

    Progress progress;
    std::vector<PlayerTally> tallies(players);
    std::vector<std::thread> writers;
    for (int i = 0; i < players; ++i) {
      writers.emplace_back(write_until_killed, port, "durable-device-" + std::to_string(i),
                           std::ref(tallies[i]), std::ref(progress));
    }
    // Kill in the middle of the stream, while every player has a write in flight (on a slow
    // machine a player's thread may only start once the others have written hundreds of times).
    // Should the server end by itself, the writers stop and the checks below say what was lost.
    while ((progress.logins_answered.load() < players || progress.acknowledged.load() < 300 * (round + 1)) &&
           progress.writers_stopped.load() < players)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    process.kill_hard();
    for (auto& writer : writers) writer.join();
    for (int i = 0; i < players; ++i) {
      for (auto [total, part] : {std::pair{&totals[i].coins, &tallies[i].coins},
                                 {&totals[i].ducks, &tallies[i].ducks},
                                 {&totals[i].items, &tallies[i].items}}) {
        total->sent += part->sent;
        total->acknowledged += part->acknowledged;
      }
    }

    ServerProcess restarted(server_arguments(dir / "backend.db"));
    const int new_port = restarted.wait_until_listening();
    ASSERT_GT(new_port, 0) << restarted.standard_error();
    for (int i = 0; i < players; ++i) {
      Client client("127.0.0.1", new_port);
      Answer login = client.login("durable-device-" + std::to_string(i));
      ASSERT_EQ(login.status, 200) << login.body;
      EXPECT_FALSE(login.json["newly_created"].get<bool>());
      const Answer inventory = client.get(Client::route("inventory"));
      const Answer ducks = client.post(Client::route("statistics/get"), json{{"names", {"ducks"}}});
      ASSERT_EQ(inventory.status, 200) << inventory.body;
      ASSERT_EQ(ducks.status, 200) << ducks.body;
      const StoredCounts stored{
          inventory.json["balances"].value("CO", 0), static_cast<int>(inventory.json["items"].size()),
          ducks.json["statistics"].empty() ? 0 : ducks.json["statistics"][0].value("value", 0)};
      const std::string who = "round " + std::to_string(round) + " player " + std::to_string(i);
      expect_between(totals[i].coins, stored.coins, who + " coins");
      expect_between(totals[i].items, stored.items, who + " items");
      expect_between(totals[i].ducks, stored.ducks, who + " ducks");
      // The next round counts from what is stored, so in-flight writes that made it are not lost track of.
      totals[i].coins = {stored.coins, stored.coins};
      totals[i].items = {stored.items, stored.items};
      totals[i].ducks = {stored.ducks, stored.ducks};
    }
    restarted.kill_hard();
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
