// The wire coding: every call's request placed on the wire as its row says (path, query, body,
// byte for byte); reading the backend's answers: well-formed answers fill every field; a
// malformed one is refused as a whole with the path of the first bad field; and the one-line
// report text.
#include "platform/backend/backend_wire.h"

#include <gtest/gtest.h>

#include "call_samples.h"

namespace {

using nlohmann::json;
namespace wire = platform::wire;

// Requests are checked by building them and comparing text, answers by parsing JSON literals and
// comparing fields or error messages. The first test walks the whole call table and takes its
// expectations from the hand-written samples, while the others feed chosen values straight to the
// wire functions. Nothing here opens a connection or shares state, so the tests can run in any
// order.
TEST(BackendWireTest, EveryCallIsPlacedOnTheWireAsItsRowSays) {
  // The lambda receives one value of each call type. Only its type matters: it selects the row
  // through Call::row and the matching sample() overload, so a call without a sample stops the
  // build instead of being skipped.
  platform::for_each_call([](auto call) {
    using Call = decltype(call);
    const auto expected = platform_test::sample(call);
    SCOPED_TRACE(Call::row.name);
    const json arguments = wire::encode(expected.request);
    // The comparison is on text, and nlohmann::json keeps object keys sorted, so a sample must
    // list its fields alphabetically: "amount" stands before "currency" whatever the order in the
    // request struct.
    EXPECT_EQ(arguments.dump(), expected.arguments);
    const wire::RequestLine line = wire::request_line(Call::row, arguments);
    EXPECT_EQ(Call::row.method == platform::Method::get ? "GET" : "POST", std::string(expected.method));
    EXPECT_EQ(line.path, expected.path);
    EXPECT_EQ(line.route, expected.route);
    // A GET carries its fields in the path and query and sends no body. The POST samples have no
    // fields in their routes, so their body is the full set of arguments.
    EXPECT_EQ(line.body, Call::row.method == platform::Method::post ? expected.arguments : "");
  });
}

TEST(BackendWireTest, RouteFieldsAreEncodedOnTheWirePlainInReportsAndLeftOutOfTheBody) {
  // The space and the slash in the name are the point of this value: a slash left as it is would
  // split the name into two path segments.
  const auto board = wire::request_line(platform::GetLeaderboard::row,
                                        wire::encode(platform::LeaderboardPage{"top ten/x", 3, 7}));
  EXPECT_EQ(board.path, "/leaderboard/top%20ten%2Fx?start=3&max=7");
  EXPECT_EQ(board.route, "/leaderboard/top ten/x");
  EXPECT_EQ(board.body, "");

  // A row made up for this test, since it needs a POST with one field in the path, one in the
  // query and one left over for the body.
  constexpr platform::CallRow rename{"rename_thing",
                                     platform::Method::post,
                                     "things/{thing}?dry",
                                     platform::Effect::write,
                                     platform::Retry::until_acknowledged,
                                     platform::Session::needed};
  // "thing" fills the path, "dry" goes to the query, and only "name" remains for the body. The
  // route keeps the plain "a b" and drops the query.
  const auto posted = wire::request_line(rename, {{"thing", "a b"}, {"dry", true}, {"name", "x"}});
  EXPECT_EQ(posted.path, "/things/a%20b?dry=true");
  EXPECT_EQ(posted.route, "/things/a b");
  EXPECT_EQ(posted.body, R"({"name":"x"})");
  // A route naming a field its request lacks is a mistake in the table, not a request to send.
  EXPECT_THROW((void)wire::request_line(rename, {{"name", "x"}}), std::logic_error);
}

TEST(BackendWireTest, WellFormedAnswersFillEveryField) {
  const auto inventory = wire::parse_inventory(json::parse(R"({
      "items": [{"item_id": "duck2", "instance_id": "i-1", "catalog_version": "1"}],
      "balances": {"CO": 150, "LV": 1, "LA": -3}})"));
  ASSERT_EQ(inventory.items.size(), 1u);
  EXPECT_EQ(inventory.items[0].item_id, "duck2");
  EXPECT_EQ(inventory.items[0].instance_id, "i-1");
  // Maps compare by sorted key, so the order of currencies in the answer doesn't matter. The -3
  // shows that a negative balance is read as it stands.
  EXPECT_EQ(inventory.balances, (std::map<std::string, int32_t>{{"CO", 150}, {"LA", -3}, {"LV", 1}}));

  // Entry b lacks a display name and entry c has a null one, and both must give an empty optional.
  // The last value is the largest that fits int32_t.
  const auto board = wire::parse_leaderboard(json::parse(R"({"entries": [
      {"account_id": "a", "display_name": "Ann", "position": 0, "value": 9},
      {"account_id": "b", "position": 1, "value": 4},
      {"account_id": "c", "display_name": null, "position": 2, "value": 2147483647}]})"));
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].display_name, "Ann");
  EXPECT_FALSE(board[1].display_name.has_value());
  EXPECT_FALSE(board[2].display_name.has_value());
  EXPECT_EQ(board[2].value, 2147483647);

  const auto login =
      wire::parse_login(json::parse(R"({"account_id": "a1", "session_ticket": "t", "newly_created": true})"));
  EXPECT_EQ(login.result.account_id, "a1");
  EXPECT_TRUE(login.result.newly_created);
  EXPECT_EQ(login.session_ticket, "t");
}

TEST(BackendWireTest, MalformedAnswersNameTheFirstBadField) {
  struct Case {
    // Returning void lets parsers with different result types share one table, because
    // std::function discards what they return.
    std::function<void(const json&)> parse;
    const char* answer;
    const char* message;
  };
  // Each row breaks one rule, and the message gives the path down to the field, with array
  // indexes. 2147483648 is one more than int32_t can hold, so it must be refused and not wrapped
  // to a negative number.
  const std::vector<Case> cases = {
      {wire::parse_currency, R"({"currency": "CO"})", "answer.balance is missing"},
      {wire::parse_currency, R"({"currency": "CO", "balance": "5"})", "answer.balance is not an integer"},
      {wire::parse_currency, R"({"currency": "CO", "balance": 2147483648})",
       "answer.balance does not fit 32 bits"},
      {wire::parse_currency, R"([1, 2])", "answer is not an object"},
      {wire::parse_inventory,
       R"({"items": [{"item_id": "duck1", "instance_id": 7, "catalog_version": "1"}], "balances": {}})",
       "answer.items[0].instance_id is not a string"},
      {wire::parse_inventory, R"({"items": [], "balances": {"CO": 1.5}})",
       "answer.balances.CO is not an integer"},
      {wire::parse_inventory, R"({"items": {}, "balances": {}})", "answer.items is not an array"},
      {wire::parse_statistics, R"({"statistics": [{"name": "ducks"}]})",
       "answer.statistics[0].value is missing"},
      {wire::parse_leaderboard,
       R"({"entries": [{"account_id": "a", "display_name": 3, "position": 0, "value": 1}]})",
       "answer.entries[0].display_name is not a string"},
      {wire::parse_login, R"({"account_id": "a", "session_ticket": "", "newly_created": false})",
       "answer.session_ticket is empty"},
      {wire::parse_login, R"({"account_id": "a", "session_ticket": "t", "newly_created": 1})",
       "answer.newly_created is not a boolean"},
      {wire::parse_profile, R"({"display_name": "Ann"})", "answer.account_id is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    try {
      c.parse(json::parse(c.answer));
      // Reached only when the parser threw nothing. An exception of another type isn't caught here
      // and fails the test by itself.
      ADD_FAILURE() << "accepted";
    } catch (const wire::WireError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(BackendWireTest, ErrorBodiesAndPathSegments) {
  std::string code, message;
  EXPECT_TRUE(wire::parse_error(
      R"({"error": {"code": "insufficient_funds", "message": "too low", "details": {}}})", code, message));
  EXPECT_EQ(code, "insufficient_funds");
  EXPECT_EQ(message, "too low");
  // An empty body, one that isn't JSON, an error that isn't an object and an error without a code
  // all give false. Only the return value is checked, as both strings still hold the values from
  // the call above.
  for (const char* body : {"", "<html>502</html>", R"({"error": "x"})", R"({"error": {"message": "m"}})"}) {
    EXPECT_FALSE(wire::parse_error(body, code, message)) << body;
  }
  EXPECT_EQ(wire::encode_path_segment("ducks"), "ducks");
  EXPECT_EQ(wire::encode_path_segment("a b/c?d"), "a%20b%2Fc%3Fd");
}

TEST(BackendErrorReportTest, OneLineInEachForm) {
  struct Case {
    platform::BackendError error;
    const char* report;
  };
  // A non-zero status is printed before the code. With status 0, "network_error" is spelled
  // "network error", and another code stands alone. In the last row each line-break character
  // becomes one space, so the final "\r\n" leaves two.
  const std::vector<Case> cases = {
      {{"/currency/subtract", 409, "insufficient_funds", "the balance of CO is too low"},
       "/currency/subtract: 409 insufficient_funds: the balance of CO is too low"},
      {{"/login/device", 0, "network_error", "could not connect to http://127.0.0.1:9"},
       "/login/device: network error: could not connect to http://127.0.0.1:9"},
      {{"/inventory", 0, "not_logged_in", "no login was made yet"},
       "/inventory: not_logged_in: no login was made yet"},
      {{"/profile", 500, "internal", "line one\nline two\r\n"},
       "/profile: 500 internal: line one line two  "},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::error_report(c.error), c.report);
}

}  // namespace
