// Bad requests: each gets its HTTP status and an error code naming the problem, and leaves the
// player's wallet, inventory, statistics and profile exactly as they were.
#include <gtest/gtest.h>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

// Sends faulty requests to a live server and compares each answer with the status and code listed
// beside it. The first test runs a long table over a plain httplib client that carries one
// player's valid ticket, and looks at that player's account once, after the last row, where the
// effects of all rows would have added up. The login and idempotency key tests start servers of
// their own, go through Client, and also check what must still hold: ids at the limits log in, and
// a refused add leaves the balance at 0.
struct BadRequest {
  const char* method;
  std::string path;  // full path
  // A std::string, not a literal, because the oversized body is put together at run time.
  std::string body;
  int status;
  const char* code;
};

std::string v1(const std::string& route) { return Client::route(route); }

std::vector<BadRequest> bad_requests() {
  const std::string add = v1("currency/add");
  // Catalog version "1" offers duck1 for 0 CO, and each purchase row departs from that in one
  // respect, which its code names. The id duck10 begins with a known id, so a lookup by prefix
  // would wrongly find it.
  const std::string buy = v1("purchase");
  // One row puts a valid ducks update ahead of an unknown name: the whole batch has to be dropped,
  // not just the entry at fault.
  const std::string update = v1("statistics/update");
  const std::string get = v1("statistics/get");
  // 2147483648 is one more than a signed 32-bit integer holds and is refused by value.
  // 99999999999999999999 doesn't fit 64 bits either and counts as wrong_type, like 1.5. The last
  // row is a valid add apart from its 71680 bytes of padding, so size alone is its fault.
  return {
      // Body shape
      {"POST", add, "{", 400, "invalid_json"},
      {"POST", add, "", 400, "invalid_json"},
      {"POST", add, "[1, 2]", 400, "invalid_json"},
      {"POST", add, R"({"currency": "CO", "amount": 5} trailing)", 400, "invalid_json"},
      {"POST", add, R"({"currency": "CO"})", 400, "missing_field"},
      {"POST", add, R"({"amount": 5})", 400, "missing_field"},
      {"POST", add, R"({"currency": 5, "amount": 5})", 400, "wrong_type"},
      {"POST", add, R"({"currency": "CO", "amount": "5"})", 400, "wrong_type"},
      {"POST", add, R"({"currency": "CO", "amount": 1.5})", 400, "wrong_type"},
      {"POST", add, R"({"currency": "CO", "amount": null})", 400, "wrong_type"},
      // Currency rules
      {"POST", add, R"({"currency": "CO", "amount": -1})", 400, "invalid_amount"},
      {"POST", add, R"({"currency": "CO", "amount": 2147483648})", 400, "invalid_amount"},
      {"POST", add, R"({"currency": "CO", "amount": 99999999999999999999})", 400, "wrong_type"},
      {"POST", add, R"({"currency": "XX", "amount": 5})", 400, "unknown_currency"},
      {"POST", add, R"({"currency": "co", "amount": 5})", 400, "unknown_currency"},
      {"POST", v1("currency/subtract"), R"({"currency": "CO", "amount": -5})", 400, "invalid_amount"},
      // Catalog rules
      {"POST", buy, R"({"catalog_version": "2", "item_id": "duck1", "price": 0, "currency": "CO"})", 400,
       "unknown_catalog_version"},
      {"POST", buy, R"({"catalog_version": "1", "item_id": "duck10", "price": 0, "currency": "CO"})", 400,
       "unknown_item"},
      {"POST", buy, R"({"catalog_version": "1", "item_id": "duck1", "price": 1, "currency": "CO"})", 400,
       "price_mismatch"},
      {"POST", buy, R"({"catalog_version": "1", "item_id": "duck1", "price": -1, "currency": "CO"})", 400,
       "price_mismatch"},
      {"POST", buy, R"({"catalog_version": "1", "item_id": "duck1", "price": 0, "currency": "LV"})", 400,
       "currency_mismatch"},
      {"POST", buy, R"({"catalog_version": 1, "item_id": "duck1", "price": 0, "currency": "CO"})", 400,
       "wrong_type"},
      {"POST", buy, R"({"catalog_version": "1", "price": 0, "currency": "CO"})", 400, "missing_field"},
      // Statistics
      {"POST", update, R"({"updates": [{"name": "coins", "value": 1}]})", 400, "unknown_statistic"},
      {"POST", update, R"({"updates": [{"name": "ducks", "value": 1}, {"name": "nope", "value": 1}]})", 400,
       "unknown_statistic"},
      {"POST", update, R"({"updates": [{"name": "ducks", "value": "1"}]})", 400, "wrong_type"},
      {"POST", update, R"({"updates": [{"name": "ducks", "value": 2147483648}]})", 400, "invalid_value"},
      {"POST", update, R"({"updates": [{"name": "ducks"}]})", 400, "missing_field"},
      {"POST", update, R"({"updates": {"name": "ducks", "value": 1}})", 400, "wrong_type"},
      {"POST", update, R"({"updates": [5]})", 400, "wrong_type"},
      {"POST", get, R"({"names": "ducks"})", 400, "wrong_type"},
      {"POST", get, R"({"names": [1]})", 400, "wrong_type"},
      {"POST", get, R"({"names": ["ducks", "unknown"]})", 400, "unknown_statistic"},
      {"POST", get, R"({})", 400, "missing_field"},
      // Leaderboard paging
      {"GET", v1("leaderboard/nope"), "", 404, "unknown_statistic"},
      {"GET", v1("leaderboard/ducks?start=-1"), "", 400, "invalid_parameter"},
      {"GET", v1("leaderboard/ducks?max=0"), "", 400, "invalid_parameter"},
      {"GET", v1("leaderboard/ducks?max=101"), "", 400, "invalid_parameter"},
      {"GET", v1("leaderboard/ducks?max=ten"), "", 400, "invalid_parameter"},
      {"GET", v1("leaderboard/ducks?start=1x"), "", 400, "invalid_parameter"},
      // Profile
      {"POST", v1("profile/display-name"), R"({"display_name": 123})", 400, "wrong_type"},
      {"POST", v1("profile/display-name"), R"({"display_name": "ab"})", 400, "invalid_display_name"},
      {"GET", v1("profile?account_id=xyz"), "", 400, "invalid_parameter"},
      {"GET", v1("profile?account_id=0000000000000001"), "", 404, "account_not_found"},
      // Routing
      {"GET", v1("nothing-here"), "", 404, "unknown_route"},
      {"GET", "/v2/ducktrail/inventory", "", 404, "unknown_route"},
      {"GET", "/", "", 404, "unknown_route"},
      {"GET", v1("leaderboard/ducks/extra"), "", 404, "unknown_route"},
      {"GET", "/v1/anothertitle/inventory", "", 404, "unknown_title"},
      {"POST", "/v1/anothertitle/currency/add", R"({"currency": "CO", "amount": 5})", 404, "unknown_title"},
      {"GET", add, "", 405, "method_not_allowed"},
      {"DELETE", v1("inventory"), "", 405, "method_not_allowed"},
      {"POST", "/healthz", "", 405, "method_not_allowed"},
      // Size
      {"POST", add, R"({"currency": "CO", "amount": 5, "padding": ")" + std::string(70 * 1024, 'x') + "\"}",
       413, "body_too_large"},
  };
}

TEST(BadInput, EachProblemHasItsStatusAndCodeAndChangesNothing) {
  TestServer server;
  Client player = server.player("careful-device");
  // Rows hold full paths, some outside the title's routes, and one needs DELETE, so they are sent
  // as they stand.
  httplib::Client raw("127.0.0.1", server.port());
  // With a valid ticket on each request, a missing login can't be what gets a row refused.
  const httplib::Headers headers{{"Authorization", "Bearer " + player.ticket()}};
  for (const auto& request : bad_requests()) {
    const std::string method = request.method;
    // Only the POST branch sends the row's body; a method other than GET or DELETE would also go
    // out as POST.
    httplib::Result result = method == "GET" ? raw.Get(request.path.c_str(), headers)
                             : method == "DELETE"
                                 ? raw.Delete(request.path.c_str(), headers)
                                 : raw.Post(request.path.c_str(), headers, request.body, "application/json");
    // A failed exchange leaves no response to dereference, so the test has to stop here.
    ASSERT_TRUE(result) << request.path;
    EXPECT_EQ(result->status, request.status)
        << method << " " << request.path << " " << request.body.substr(0, 80);
    // With exceptions off, text that isn't JSON gives a discarded value; is_object() is then false
    // and the assertion below prints the raw body.
    const json body = json::parse(result->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("error")) << result->body;
    EXPECT_EQ(body["error"]["code"], request.code)
        << method << " " << request.path << " " << request.body.substr(0, 80);
    // The wording of the message is left open, but details has to be an object even when there is
    // nothing to put in it.
    EXPECT_TRUE(body["error"]["message"].is_string());
    EXPECT_TRUE(body["error"]["details"].is_object());
  }
  // A failure here doesn't tell which row left its mark, as the account isn't checked in between.
  expect_new_account(player);
}

TEST(BadInput, LoginRefusesMalformedDeviceIds) {
  TestServer server;
  Client client = server.client();
  // The ids of 7 and 129 characters lie one outside the accepted 8 to 128. The tab and the
  // accented letter, two UTF-8 bytes, sit in ids of allowed length, so the characters alone are at
  // fault. The number 12345678 has enough digits but is no string.
  const std::pair<json, std::string> cases[] = {
      {json{{"device_id", ""}, {"create_account", true}}, "invalid_device_id"},
      {json{{"device_id", "1234567"}, {"create_account", true}}, "invalid_device_id"},
      {json{{"device_id", std::string(129, 'd')}, {"create_account", true}}, "invalid_device_id"},
      {json{{"device_id", "tab\tinside-id"}, {"create_account", true}}, "invalid_device_id"},
      {json{{"device_id", "d\xc3\xa9vice-with-accent"}, {"create_account", true}}, "invalid_device_id"},
      {json{{"device_id", 12345678}, {"create_account", true}}, "wrong_type"},
      {json{{"device_id", "abcdefgh"}, {"create_account", "yes"}}, "wrong_type"},
      {json{{"create_account", true}}, "missing_field"},
  };
  for (const auto& [body, code] : cases) {
    Answer answer = client.post(Client::route("login/device"), body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_EQ(answer.code(), code) << body.dump();
  }
  // The limits themselves are accepted.
  EXPECT_EQ(client.login("12345678").status, 200);
  EXPECT_EQ(client.login(std::string(128, 'd')).status, 200);
  // Space and ~ are the first and last printable ASCII characters, and spaces at either end are no
  // reason to refuse an id.
  EXPECT_EQ(client.login(" !~printable~! ").status, 200);
}

TEST(BadInput, BadIdempotencyKeyIsRefused) {
  TestServer server;
  Client player = server.player("keyed-device");
  // HTTP allows a tab inside a header value, so refusing the second key is a rule for keys, not
  // for headers.
  for (const std::string& key : {std::string(256, 'k'), std::string("tab\tkey")}) {
    Answer answer = player.post(Client::route("currency/add"), json{{"currency", "CO"}, {"amount", 1}},
                                {{"Idempotency-Key", key}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.code(), "invalid_idempotency_key");
  }
  // The request is a valid add apart from its key, so a balance of 0 shows that it wasn't carried
  // out before the refusal.
  EXPECT_EQ(player.get(Client::route("inventory")).json["balances"]["CO"], 0);
}

}  // namespace
}  // namespace ducktrail::server::testing
