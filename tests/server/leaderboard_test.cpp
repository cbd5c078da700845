// Leaderboard order with 25 players and many ties: value descending, then whoever reached the
// value first (an update that leaves the value unchanged does not count), then account id.
// The expected order comes from a small model fed the same updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

struct ModelRow {
  std::string account_id;
  std::int64_t value = 0;
  std::int64_t reached = 0;
  std::optional<std::string> name;
};

TEST(Leaderboard, TwentyFivePlayersWithTiesInStableOrder) {
  TestServer server;
  std::vector<Client> players;
  std::map<std::string, ModelRow> model;
  std::int64_t clock = 0;
  for (int i = 0; i < 25; ++i) {
    players.push_back(server.player("board-device-" + std::to_string(i)));
    if (i % 3 == 0) {
      const std::string name = "Duck " + std::to_string(i);
      ASSERT_EQ(
          players.back().post(Client::route("profile/display-name"), json{{"display_name", name}}).status,
          200);
      model[players.back().account_id()].name = name;
    }
  }

  // Sum updates in a shuffled order: first values from a few levels (many ties), then no-op
  // updates of 0, then some players leave a value and come back to it.
  std::mt19937 random(7);
  std::vector<std::pair<int, int>> updates;
  for (int i = 0; i < 25; ++i) updates.emplace_back(i, 10 * (i % 4));
  std::shuffle(updates.begin(), updates.end(), random);
  for (int i = 0; i < 25; i += 4) updates.emplace_back(i, 0);
  for (int i = 1; i < 25; i += 6) {
    updates.emplace_back(i, 5);
    updates.emplace_back(i, -5);
  }
  for (const auto& [index, value] : updates) {
    Client& player = players[static_cast<std::size_t>(index)];
    ASSERT_EQ(player
                  .post(Client::route("statistics/update"),
                        json{{"updates", {{{"name", "ducks"}, {"value", value}}}}})
                  .status,
              200);
    ModelRow& row = model[player.account_id()];
    row.account_id = player.account_id();
    const bool first = row.reached == 0;
    if (first || value != 0) row.reached = ++clock;
    row.value += value;
  }

  std::vector<ModelRow> expected;
  for (const auto& [id, row] : model) expected.push_back(row);
  std::sort(expected.begin(), expected.end(), [](const ModelRow& a, const ModelRow& b) {
    return std::tie(b.value, a.reached, a.account_id) < std::tie(a.value, b.reached, b.account_id);
  });

  auto check_page = [&](Client& reader, const std::string& query, std::size_t start, std::size_t count) {
    Answer page = reader.get(Client::route("leaderboard/ducks" + query));
    ASSERT_EQ(page.status, 200) << page.body;
    const json& entries = page.json["entries"];
    ASSERT_EQ(entries.size(), count) << query;
    for (std::size_t i = 0; i < count; ++i) {
      const ModelRow& want = expected[start + i];
      EXPECT_EQ(entries[i]["position"], start + i);
      EXPECT_EQ(entries[i]["account_id"], want.account_id) << "position " << start + i;
      EXPECT_EQ(entries[i]["value"], want.value) << "position " << start + i;
      if (want.name) {
        EXPECT_EQ(entries[i]["display_name"], *want.name);
      } else {
        EXPECT_FALSE(entries[i].contains("display_name"));
      }
    }
  };
  check_page(players[0], "?start=0&max=20", 0, 20);
  check_page(players[0], "?start=0&max=20", 0, 20);   // the same order every time
  check_page(players[0], "", 0, 20);                  // the defaults are the game's page
  check_page(players[0], "?start=20&max=20", 20, 5);  // positions count across the whole board
  check_page(players[0], "?start=7&max=3", 7, 3);
  check_page(players[0], "?start=25&max=20", 25, 0);

  // The same order after a restart: it is stored, not remembered.
  server.restart();
  Client after_restart = server.player("board-device-0");
  check_page(after_restart, "?start=0&max=20", 0, 20);
}

}  // namespace
}  // namespace ducktrail::server::testing
