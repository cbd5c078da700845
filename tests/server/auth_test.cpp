// Session tickets: every call but login needs a valid, unexpired ticket and is answered 401
// otherwise, changing nothing; a player reaches only their own data.
#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

// Drives a test server through Client, with tickets that are wrong, outlived or valid. The first
// two tests pass every row of one table of calls through send(), once per bad ticket and again
// after the session has run out, then look at the account for traces of the refused calls. The
// third gives two players a session each on one server and checks what one can see of the other.
struct Call {
  const char* method;
  const char* route;
  const char* body;
};

// Subtract and purchase ask for 0 CO, so an empty wallet gives no reason to refuse them.
const Call authenticated_calls[] = {
    {"GET", "inventory", ""},
    {"POST", "currency/add", R"({"currency": "CO", "amount": 5})"},
    {"POST", "currency/subtract", R"({"currency": "CO", "amount": 0})"},
    {"POST", "purchase", R"({"catalog_version": "1", "item_id": "duck1", "price": 0, "currency": "CO"})"},
    {"POST", "statistics/get", R"({"names": ["ducks"]})"},
    {"POST", "statistics/update", R"({"updates": [{"name": "ducks", "value": 3}]})"},
    {"GET", "leaderboard/ducks?start=0&max=20", ""},
    {"GET", "profile", ""},
    {"POST", "profile/display-name", R"({"display_name": "Intruder"})"},
};

Answer send(Client& client, const Call& call) {
  return std::string(call.method) == "GET" ? client.get(Client::route(call.route))
                                           : client.post(Client::route(call.route), std::string(call.body));
}

TEST(Auth, CallsWithoutAValidTicketAreRefusedAndChangeNothing) {
  TestServer server;
  Client owner = server.player("owner-device");
  // A ticket is 80 characters: 16 for the session, then 64 of secret. The later rows each spoil
  // the owner's real one: last digit swapped for one sure to differ, one digit too many, a non-hex
  // character at index 16.
  const std::pair<std::string, std::string> bad_tickets[] = {
      {"", "missing_ticket"},
      {"not-hex-and-too-short", "invalid_ticket"},
      {std::string(80, 'a'), "invalid_ticket"},  // well formed, never issued
      {owner.ticket().substr(0, 16) + std::string(64, 'b'),
       "invalid_ticket"},  // the owner's session, another secret
      {owner.ticket().substr(0, 79) + (owner.ticket().back() == '0' ? "1" : "0"), "invalid_ticket"},
      {owner.ticket() + "0", "invalid_ticket"},
      {owner.ticket().substr(0, 16) + "z" + owner.ticket().substr(17), "invalid_ticket"},
  };
  for (const auto& [ticket, code] : bad_tickets) {
    for (const Call& call : authenticated_calls) {
      Client stranger = server.client();
      stranger.set_ticket(ticket);
      Answer answer = send(stranger, call);
      EXPECT_EQ(answer.status, 401) << call.route << " with ticket \"" << ticket << "\"";
      EXPECT_EQ(answer.code(), code) << call.route;
    }
  }
  // Four of the seven tickets derive from the owner's, so a refused call that still took effect,
  // such as the 5 CO or the new name, would land on this account.
  expect_new_account(owner);
}

TEST(Auth, ExpiredTicketIsRefused) {
  ServerOptions options;
  options.session_lifetime = std::chrono::milliseconds(1000);
  TestServer server(options);
  Client player = server.player("short-lived-device");
  EXPECT_EQ(player.get(Client::route("inventory")).status, 200);
  // Sleeps 100 ms past the 1000 ms lifetime; the inventory call above has to be answered before it
  // ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (const Call& call : authenticated_calls) {
    Answer answer = send(player, call);
    EXPECT_EQ(answer.status, 401) << call.route;
    EXPECT_EQ(answer.code(), "expired_ticket") << call.route;
  }
  // The old ticket can't read the account any more, so the check needs a new session.
  player.login("short-lived-device");
  expect_new_account(player);
}

TEST(Auth, PlayersReachOnlyTheirOwnDataButSeeEachOthersNames) {
  TestServer server;
  Client alice = server.player("alice-device");
  Client bob = server.player("bob-device-1");
  ASSERT_EQ(alice.post(Client::route("profile/display-name"), json{{"display_name", "Alice"}}).status, 200);
  // The extra braces make "updates" an array holding one object; one pair fewer would make it a
  // bare object.
  ASSERT_EQ(
      alice.post(Client::route("statistics/update"), json{{"updates", {{{"name", "ducks"}, {"value", 9}}}}})
          .status,
      200);

  // Bob's calls act on Bob: nothing in the contract names another account to write to.
  ASSERT_EQ(bob.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 5}}).status, 200);
  EXPECT_EQ(alice.get(Client::route("inventory")).json["balances"]["CO"], 0);
  EXPECT_EQ(bob.post(Client::route("statistics/get"), json{{"names", {"ducks"}}}).json["statistics"],
            json::array());

  // The leaderboard and another player's profile show the name, and only the name.
  Answer board = bob.get(Client::route("leaderboard/ducks"));
  EXPECT_EQ(board.json["entries"][0]["display_name"], "Alice");
  Answer profile = bob.get(Client::route("profile?account_id=" + alice.account_id()));
  // Compares the whole object, so one extra field in the answer fails the test.
  EXPECT_EQ(profile.json, (json{{"account_id", alice.account_id()}, {"display_name", "Alice"}}));
}

}  // namespace
}  // namespace ducktrail::server::testing
