// A recorded replay that clears the tutorial run, played into the real game on its embedded
// backend; then the backend itself (the real server on the same database) is asked what it
// holds, and a second start of the game on the same device loads it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "game_process.h"
#include "support/server/server_process.h"

namespace {

using ducktrail::test_support::server_arguments;
using ducktrail::test_support::ServerProcess;

// The game plays the replay on a fresh data folder and exits, read_backend then runs the server on
// the database left there and stops it, and finally the game starts again with no replay. The
// duckling count dumped by the first run is what the later coin and statistic checks compare
// against, so no fixed number is written here. The order matters: both later stages read what the
// first one stored.
const std::string kClearLevelReplay =
    std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/tutorial_clear.replay";
const std::string kClearLevelDevice = "e2e-replay-device-0001";

// Starts ducktrail-server on the game's database, logs in as the device and reads its balances
// and its "ducks" statistic.
struct BackendHoldings {
  // -1 means "not read", which keeps a failed request or a missing key apart from a real balance
  // of 0.
  int coins = -1, levels_cleared = -1, player_level = -1, ducks = -1;
};

// Failed requests are not reported here: their fields stay -1, and the caller's comparisons with
// positive numbers then fail.
BackendHoldings read_backend(const std::filesystem::path& data_dir) {
  BackendHoldings holdings;
  ServerProcess server(server_arguments(data_dir / "backend.db"));
  const int port = server.wait_until_listening();
  if (port == 0) {
    ADD_FAILURE() << "ducktrail-server did not start: " << server.standard_error();
    return holdings;
  }
  httplib::Client client("127.0.0.1", port);
  // With create_account false the login asks for the account the game made, not for a new one with
  // nothing in it.
  auto login = client.Post("/v1/ducktrail/login/device",
                           nlohmann::json{{"device_id", kClearLevelDevice}, {"create_account", false}}.dump(),
                           "application/json");
  // A httplib result is empty when no response came, so it is tested before its status is read.
  if (login && login->status == 200) {
    const auto ticket = nlohmann::json::parse(login->body)["session_ticket"].get<std::string>();
    httplib::Headers auth = {{"Authorization", "Bearer " + ticket}};
    if (auto inventory = client.Get("/v1/ducktrail/inventory", auth); inventory && inventory->status == 200) {
      // Kept in a named variable because balances is a reference into it.
      const auto answer = nlohmann::json::parse(inventory->body);
      const auto& balances = answer["balances"];
      holdings.coins = balances.value("CO", -1);
      holdings.levels_cleared = balances.value("LA", -1);
      holdings.player_level = balances.value("LV", -1);
    }
    auto stats =
        client.Post("/v1/ducktrail/statistics/get", auth, R"({"names": ["ducks"]})", "application/json");
    if (stats && stats->status == 200) {
      const auto answer = nlohmann::json::parse(stats->body);
      for (const auto& stat : answer["statistics"])
        if (stat["name"] == "ducks") holdings.ducks = stat["value"];
    }
  }
  // Stopped before returning, so the server has let go of the database when the game next starts
  // on it.
  EXPECT_EQ(server.stop(), 0) << server.standard_error();
  return holdings;
}

TEST(ReplayEndToEnd, ClearedLevelIsKeptAtTheBackendAndLoadedOnTheNextStart) {
  test::TemporaryFolder folder;
  const std::vector<std::string> profile = {"--device-id", kClearLevelDevice, "--data-dir",
                                            folder.path().string()};
  std::vector<std::string> replay = {"--headless", "--replay", kClearLevelReplay, "--frames", "1800",
                                     "--seed",     "11"};
  replay.insert(replay.end(), profile.begin(), profile.end());

  const test::GameRun played = test::run_game(replay, folder.path());
  ASSERT_EQ(played.exit_code, 0) << played.output;
  const int ducklings = played.state["duckcount"];
  // Ends the test at zero, where the comparisons below could pass with nothing earned: 0 coins
  // would equal 0 ducklings.
  ASSERT_GT(ducklings, 0) << "the recorded run saves ducklings";
  EXPECT_TRUE(test::log_contains(played.state, "bounty successfully updated"));
  EXPECT_EQ(played.state["coins"], ducklings);
  EXPECT_EQ(played.state["playerlevel_adjustment"], 1);

  const BackendHoldings held = read_backend(folder.path());
  EXPECT_EQ(held.coins, ducklings);
  EXPECT_EQ(held.levels_cleared, 1);
  EXPECT_EQ(held.player_level, 1) << "the tutorial run is over";
  EXPECT_EQ(held.ducks, ducklings);

  // Without a replay no recorded run earns anything, so the coins and level checked below have to
  // come from the stored profile.
  std::vector<std::string> again = {"--headless", "--frames", "120"};
  again.insert(again.end(), profile.begin(), profile.end());
  const test::GameRun next = test::run_game(again, folder.path());
  ASSERT_EQ(next.exit_code, 0) << next.output;
  EXPECT_EQ(next.state["coins"], ducklings);
  EXPECT_EQ(next.state["playerlevel"], 1);
  EXPECT_EQ(next.state["playerlevel_adjustment"], 1);
  EXPECT_TRUE(
      test::log_contains(next.state, "stat successfully got, current stat = " + std::to_string(ducklings)));
}

}  // namespace
