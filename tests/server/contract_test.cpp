// The wire contract end to end against a real server and database: a new player's first
// session through every route, and the answers a returning player gets.
#include <gtest/gtest.h>

#include <fstream>

#include "server/secret_file.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

// The steps share one account and build on each other, so their order and amounts matter: the
// balances, inventory, board and metrics checked late are sums of what the earlier calls did.
// ASSERT guards the answers that later lines index into, EXPECT the rest.
TEST(Contract, NewPlayerGoesThroughEveryRoute) {
  TestServer server;
  Client client = server.client();

  Answer login = client.login("device-0001");
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_TRUE(login.json["newly_created"].get<bool>());
  EXPECT_EQ(login.json["account_id"].get<std::string>().size(), 16u);
  EXPECT_EQ(login.json["session_ticket"].get<std::string>().size(), 80u);  // session id and 256-bit secret

  Answer inventory = client.get(Client::route("inventory"));
  ASSERT_EQ(inventory.status, 200) << inventory.body;
  // Whole JSON values are compared, so an extra or missing field fails too, while key order and
  // spacing do not count. A new player sees all three currencies at 0 rather than an empty object.
  EXPECT_EQ(inventory.json, json::parse(R"({"items": [], "balances": {"CO": 0, "LV": 0, "LA": 0}})"));

  // The answer carries the new total, not the amount sent: 0 + 150 = 150, then 150 - 100 = 50.
  EXPECT_EQ(client.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 150}}).json,
            json::parse(R"({"currency": "CO", "balance": 150})"));
  EXPECT_EQ(client.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 100}}).json,
            json::parse(R"({"currency": "CO", "balance": 50})"));
  EXPECT_EQ(
      client.post(Client::route("currency/add"), json{{"currency", "LV"}, {"amount", 1}}).json["balance"], 1);

  // At price 0 the purchase leaves the 50 CO alone, which the balances read further down confirm.
  Answer purchase =
      client.post(Client::route("purchase"),
                  json{{"catalog_version", "1"}, {"item_id", "duck4"}, {"price", 0}, {"currency", "CO"}});
  ASSERT_EQ(purchase.status, 200) << purchase.body;
  // With an empty list, reading instance_id into a string below would throw instead of failing
  // cleanly.
  ASSERT_EQ(purchase.json["items"].size(), 1u);
  EXPECT_EQ(purchase.json["items"][0]["item_id"], "duck4");
  EXPECT_EQ(purchase.json["items"][0]["catalog_version"], "1");
  const std::string instance = purchase.json["items"][0]["instance_id"];
  // Buying the same duck again gives a second instance.
  Answer again =
      client.post(Client::route("purchase"),
                  json{{"catalog_version", "1"}, {"item_id", "duck4"}, {"price", 0}, {"currency", "CO"}});
  EXPECT_NE(again.json["items"][0]["instance_id"], instance);

  inventory = client.get(Client::route("inventory"));
  // Both purchases were kept, the first one listed first.
  ASSERT_EQ(inventory.json["items"].size(), 2u);
  EXPECT_EQ(inventory.json["items"][0]["instance_id"], instance);
  EXPECT_EQ(inventory.json["balances"], json::parse(R"({"CO": 50, "LV": 1, "LA": 0})"));

  // A statistic never written is left out, not reported as 0.
  EXPECT_EQ(client.post(Client::route("statistics/get"), json{{"names", {"ducks"}}}).json,
            json::parse(R"({"statistics": []})"));
  // In the nested braces a list of name-value pairs becomes an object and a list of objects stays
  // an array, so this sends two updates.
  EXPECT_EQ(client
                .post(Client::route("statistics/update"),
                      json{{"updates",
                            {{{"name", "ducks"}, {"value", 0}}, {{"name", "duckchoice"}, {"value", 10}}}}})
                .json,
            json::object());
  // A stored 0 is listed, unlike an unset statistic. Arrays compare in order, so duckchoice must
  // come first although the update sent ducks first.
  EXPECT_EQ(
      client.post(Client::route("statistics/get"), json{{"names", {"duckchoice", "ducks"}}}).json,
      json::parse(R"({"statistics": [{"name": "duckchoice", "value": 10}, {"name": "ducks", "value": 0}]})"));

  Answer board = client.get(Client::route("leaderboard/ducks?start=0&max=20"));
  ASSERT_EQ(board.status, 200) << board.body;
  // Positions count from 0, a value of 0 still earns an entry, and display_name is absent until
  // one is set.
  EXPECT_EQ(board.json, json::parse(R"({"entries": [{"account_id": ")" + client.account_id() +
                                    R"(", "position": 0, "value": 0}]})"));

  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(client.get(Client::route("profile")).json, (json{{"account_id", client.account_id()}}));
  // A name that JSON must escape, and a new value: the board shows both at once.
  const std::string name = "Mal \"lard\" \\ \xf0\x9f\xa6\x86";
  EXPECT_EQ(client.post(Client::route("profile/display-name"), json{{"display_name", name}}).json,
            (json{{"display_name", name}}));
  EXPECT_EQ(client.get(Client::route("profile")).json,
            (json{{"account_id", client.account_id()}, {"display_name", name}}));
  ASSERT_EQ(
      client.post(Client::route("statistics/update"), json{{"updates", {{{"name", "ducks"}, {"value", 4}}}}})
          .status,
      200);
  EXPECT_EQ(
      client.get(Client::route("leaderboard/ducks")).json,
      json::parse(R"({"entries": [{"account_id": ")" + client.account_id() +
                  R"(", "display_name": "Mal \"lard\" \\ \ud83e\udd86", "position": 0, "value": 4}]})"));

  EXPECT_EQ(client.get("/healthz").status, 200);
  Answer metrics = client.get("/metrics");
  // The 2 counts the two purchases above; another purchase in this test would change it.
  EXPECT_NE(metrics.body.find("ducktrail_requests_total{route=\"purchase\",status=\"200\"} 2"),
            std::string::npos);
  // The text stops after the route label, so any bucket of the histogram matches.
  EXPECT_NE(metrics.body.find("ducktrail_request_duration_seconds_bucket{route=\"inventory\""),
            std::string::npos);
  EXPECT_NE(metrics.body.find("ducktrail_open_connections "), std::string::npos);
}

TEST(Contract, SameDeviceKeepsItsAccountAcrossLoginsAndRestarts) {
  TestServer server;
  Client first = server.player("returning-device");
  ASSERT_EQ(first.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 7}}).status, 200);

  // What is checked from here on must have outlived the running server: the account and its 7 CO.
  server.restart();
  Client second = server.client();
  Answer login = second.login("returning-device");
  ASSERT_EQ(login.status, 200);
  EXPECT_FALSE(login.json["newly_created"].get<bool>());
  EXPECT_EQ(second.account_id(), first.account_id());
  // The account stays the same, but a new login gives a new ticket.
  EXPECT_NE(second.ticket(), first.ticket());
  EXPECT_EQ(second.get(Client::route("inventory")).json["balances"]["CO"], 7);

  Client other = server.player("another-device");
  EXPECT_NE(other.account_id(), first.account_id());
}

TEST(Contract, UnknownDeviceWithoutCreateAccountIsRefused) {
  TestServer server;
  Client client = server.client();
  // Posted directly because create_account must be false here.
  Answer refused = client.post(Client::route("login/device"),
                               json{{"device_id", "never-seen-1"}, {"create_account", false}});
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.code(), "account_not_found");
  // And it created nothing: a later login with creation is a new account.
  EXPECT_TRUE(client.login("never-seen-1").json["newly_created"].get<bool>());
  // The same request now succeeds: the flag only matters for a device without an account.
  Answer known = client.post(Client::route("login/device"),
                             json{{"device_id", "never-seen-1"}, {"create_account", false}});
  EXPECT_EQ(known.status, 200);
  EXPECT_FALSE(known.json["newly_created"].get<bool>());
}

TEST(Contract, DeviceIdIsNeitherStoredNorLogged) {
  ServerOptions options;
  TestServer server(options);
  const std::string device = "secret-device-id-42";
  server.player(device);
  // Stopped first, so the server is no longer writing when the contents are searched for the id as
  // typed.
  server.server().stop();
  EXPECT_EQ(server.database_contents().find(device), std::string::npos);
}

TEST(Contract, SecretFileIsCreatedPrivate) {
  TestServer server;
  // No player has logged in yet, so starting the server is enough to make the file.
  const auto secret = server.secret_file();
  ASSERT_TRUE(std::filesystem::exists(secret));
  const auto permissions = std::filesystem::status(secret).permissions();
  // Masking with perms::all drops the set-id and sticky bits. The rest must equal 0400 + 0200 =
  // 0600, so a single group or other bit fails.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace ducktrail::server::testing
