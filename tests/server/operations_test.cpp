// Currency edge cases, purchases, statistic combining, display names and idempotent replay,
// each checked through the API and then against what was stored.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

// The highest value a balance or a statistic may reach in these tests; one more is refused as an
// overflow.
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// The headers let a test send an Idempotency-Key; without them each call is a new operation.
Answer add(Client& client, const std::string& currency, std::int64_t amount,
           const httplib::Headers& headers = {}) {
  return client.post(Client::route("currency/add"), json{{"currency", currency}, {"amount", amount}},
                     headers);
}

Answer subtract(Client& client, const std::string& currency, std::int64_t amount) {
  return client.post(Client::route("currency/subtract"), json{{"currency", currency}, {"amount", amount}});
}

// Options that serve `config` rather than the shipped title.
ServerOptions serving(TitleConfig config) {
  ServerOptions options;
  options.title_config = std::move(config);
  return options;
}

// Reads the balance with a separate inventory request, so it checks what was stored rather than
// what an operation answered. A currency missing from the answer would be null and make get()
// throw, so a currency the player never touched must still be listed with 0.
std::int64_t balance(Client& client, const std::string& currency) {
  return client.get(Client::route("inventory")).json["balances"][currency].get<std::int64_t>();
}

TEST(Currency, EdgeCases) {
  TestServer server;
  Client player = server.player("wallet-device");

  struct Step {
    bool add;
    std::int64_t amount;
    int status;
    const char* code;
    std::int64_t balance_after;
  };
  // The rows run in order on one player, and each starts from the balance the row before left.
  // Moving or removing one changes what the later rows should expect.
  const Step steps[] = {
      {true, 0, 200, "", 0},  // zero is allowed
      {false, 0, 200, "", 0},
      {false, 1, 409, "insufficient_funds", 0},  // below 0
      {true, int32_max, 200, "", int32_max},     // up to the top
      {true, 1, 409, "balance_overflow", int32_max},
      {true, 0, 200, "", int32_max},
      {false, int32_max, 200, "", 0},
      {true, 10, 200, "", 10},
      {false, 11, 409, "insufficient_funds", 10},
      {false, 10, 200, "", 0},
  };
  for (const Step& step : steps) {
    Answer answer = step.add ? add(player, "CO", step.amount) : subtract(player, "CO", step.amount);
    EXPECT_EQ(answer.status, step.status)
        << (step.add ? "add " : "subtract ") << step.amount << ": " << answer.body;
    // Successful rows expect an empty code, so this also shows that a 200 carries no error.
    EXPECT_EQ(answer.code(), step.code);
    if (step.status == 200) {
      EXPECT_EQ(answer.json, (json{{"currency", "CO"}, {"balance", step.balance_after}}));
    }
    // Checked after refusals too: a refused add or subtract must leave the balance where it was,
    // for example 10 after trying to take 11.
    EXPECT_EQ(balance(player, "CO"), step.balance_after);
  }
  // Currencies are separate balances.
  EXPECT_EQ(add(player, "LA", 3).json["balance"], 3);
  EXPECT_EQ(balance(player, "CO"), 0);
  EXPECT_EQ(balance(player, "LV"), 0);
}

TEST(Purchase, PricedItemTakesThePriceInOneTransaction) {
  TitleConfig config = load_title_config(shipped_title_config());
  // Adds an item costing 100 CO to catalog "2" only; the unknown_item check below relies on
  // catalog "1" not having it.
  config.catalogs["2"]["golden"] = CatalogItem{"golden", "CO", 100};
  TestServer server(serving(config));
  Client player = server.player("shopper-device");
  const json golden{{"catalog_version", "2"}, {"item_id", "golden"}, {"price", 100}, {"currency", "CO"}};

  // The player has no CO yet, so the price cannot be paid, and the empty inventory afterwards
  // shows that no item was granted without payment.
  Answer poor = player.post(Client::route("purchase"), golden);
  EXPECT_EQ(poor.status, 409);
  EXPECT_EQ(poor.code(), "insufficient_funds");
  EXPECT_TRUE(player.get(Client::route("inventory")).json["items"].empty());

  add(player, "CO", 150);
  Answer bought = player.post(Client::route("purchase"), golden);
  ASSERT_EQ(bought.status, 200) << bought.body;
  EXPECT_EQ(bought.json["items"][0]["item_id"], "golden");
  Answer inventory = player.get(Client::route("inventory"));
  // 150 added less the price of 100. Together with the single item below, this shows that payment
  // and grant both happened, once.
  EXPECT_EQ(inventory.json["balances"]["CO"], 50);
  ASSERT_EQ(inventory.json["items"].size(), 1u);
  EXPECT_EQ(inventory.json["items"][0]["catalog_version"], "2");

  // The price sent must match the catalog's. The player holds only 50, yet the answer is
  // price_mismatch with the expected 100 in its details, not insufficient_funds.
  Answer wrong_price =
      player.post(Client::route("purchase"),
                  json{{"catalog_version", "2"}, {"item_id", "golden"}, {"price", 0}, {"currency", "CO"}});
  EXPECT_EQ(wrong_price.code(), "price_mismatch");
  EXPECT_EQ(wrong_price.json["error"]["details"]["expected"], 100);
  Answer unknown =
      player.post(Client::route("purchase"),
                  json{{"catalog_version", "1"}, {"item_id", "golden"}, {"price", 100}, {"currency", "CO"}});
  EXPECT_EQ(unknown.code(), "unknown_item");
  // Neither refused purchase may have taken money or granted an item, so both figures are the same
  // as before them.
  inventory = player.get(Client::route("inventory"));
  EXPECT_EQ(inventory.json["balances"]["CO"], 50);
  EXPECT_EQ(inventory.json["items"].size(), 1u);
}

TEST(Statistics, ValuesCombineAsTheTitleSays) {
  TitleConfig config = load_title_config(shipped_title_config());
  // Adds two statistics to the shipped ones so that max and min are covered as well; "ducks" and
  // "duckchoice" come from the shipped title.
  config.statistics["best"] = Combine::max;
  config.statistics["fastest"] = Combine::min;
  TestServer server(serving(config));
  Client player = server.player("stats-device");
  auto update = [&](const std::string& name, std::int64_t value) {
    return player.post(Client::route("statistics/update"),
                       json{{"updates", {{{"name", name}, {"value", value}}}}});
  };
  // Gives a null json when the player has no such statistic; null equals no number, so a missing
  // value fails the comparison instead of passing as 0.
  auto value = [&](const std::string& name) {
    Answer answer = player.post(Client::route("statistics/get"), json{{"names", {name}}});
    return answer.json["statistics"].empty() ? json() : answer.json["statistics"][0]["value"];
  };

  // 5 + 3 - 2 = 6; the negative value shows that a sum may also go down.
  for (int v : {5, 3, -2}) update("ducks", v);  // sum
  EXPECT_EQ(value("ducks"), 6);
  for (int v : {4, 9, 2}) update("duckchoice", v);  // last
  EXPECT_EQ(value("duckchoice"), 2);
  for (int v : {4, 9, 2}) update("best", v);  // max
  EXPECT_EQ(value("best"), 9);
  // The smallest value comes third and a larger one follows it, so keeping the last value would
  // give 30 and fail.
  for (int v : {40, 90, 20, 30}) update("fastest", v);  // min
  EXPECT_EQ(value("fastest"), 20);

  // Several updates in one call apply in order; one that would overflow refuses the whole call.
  EXPECT_EQ(
      player
          .post(Client::route("statistics/update"),
                json{{"updates", {{{"name", "ducks"}, {"value", 4}}, {{"name", "ducks"}, {"value", 10}}}}})
          .status,
      200);
  // 6 + 4 + 10 = 20: both updates to the same name count, the second on top of the first.
  EXPECT_EQ(value("ducks"), 20);
  // The valid duckchoice update stands before the one that overflows, 20 + int32_max. That
  // duckchoice is still 2 afterwards shows the call is all or nothing, not stopped halfway with
  // its first part stored.
  Answer overflow = player.post(
      Client::route("statistics/update"),
      json{{"updates", {{{"name", "duckchoice"}, {"value", 7}}, {{"name", "ducks"}, {"value", int32_max}}}}});
  EXPECT_EQ(overflow.status, 409);
  EXPECT_EQ(overflow.code(), "statistic_overflow");
  EXPECT_EQ(value("ducks"), 20);
  EXPECT_EQ(value("duckchoice"), 2);

  // Reading with an empty list gives every statistic the player has.
  EXPECT_EQ(
      player.post(Client::route("statistics/get"), json{{"names", json::array()}}).json["statistics"].size(),
      4u);
}

TEST(DisplayName, LengthCountsUtf16CodeUnits) {
  TestServer server;
  Client player = server.player("name-device");
  // Four bytes and one code point but two UTF-16 units, so a length counted in bytes or code
  // points would give other verdicts in the cases below.
  const std::string duck = "\xf0\x9f\xa6\x86";  // U+1F986, two UTF-16 code units
  struct Case {
    std::string name;
    bool accepted;
  };
  // Accepted lengths run from 3 to 25 units, and the cases sit on both sides of each end. Control
  // characters are refused even where the length fits.
  const Case cases[] = {
      {"ab", false},
      {"abc", true},
      {std::string(25, 'n'), true},
      {std::string(26, 'n'), false},
      {duck, false},              // 2 units
      {duck + "a", true},         // 3 units
      {duck + duck + "a", true},  // 5 units
      {[&] {
         // 12 × 2 + 1 = 25 units, exactly the upper limit, although the string is 49 bytes long.
         std::string s;
         for (int i = 0; i < 12; ++i) s += duck;
         return s + "a";
       }(),
       true},  // 25 units
      {[&] {
         // 13 × 2 = 26 units, one too many, although it is only 13 code points.
         std::string s;
         for (int i = 0; i < 13; ++i) s += duck;
         return s;
       }(),
       false},                      // 26 units
      {"\xc3\xa9t\xc3\xa9", true},  // 3 units in 5 bytes
      {"tab\there", false},
      {"line\nbreak", false},
      {"del\x7f"
       "char",
       false},
      {"c1\xc2\x85"
       "char",
       false},               // U+0085, a C1 control
      {"  spaced  ", true},  // stored as typed
  };
  // The name the profile should show at any moment. It stays empty until a case is accepted, and a
  // refused case leaves it alone, so the check after each case also shows that a refusal does not
  // replace the stored name.
  std::optional<std::string> last_accepted;
  for (const Case& c : cases) {
    Answer answer = player.post(Client::route("profile/display-name"), json{{"display_name", c.name}});
    if (c.accepted) {
      EXPECT_EQ(answer.status, 200) << c.name;
      EXPECT_EQ(answer.json["display_name"], c.name);
      last_accepted = c.name;
    } else {
      EXPECT_EQ(answer.status, 400) << c.name;
      EXPECT_EQ(answer.code(), "invalid_display_name") << c.name;
    }
    const json profile = player.get(Client::route("profile")).json;
    if (last_accepted) {
      EXPECT_EQ(profile["display_name"], *last_accepted) << c.name;
    } else {
      // Reached only by "ab", the first case: before any name is accepted the profile must leave
      // the field out, not give it empty.
      EXPECT_FALSE(profile.contains("display_name")) << c.name;
    }
  }
}

TEST(Idempotency, RepeatIsReplayedAndDifferentBodyRefused) {
  TestServer server;
  Client player = server.player("retry-device");
  const httplib::Headers key{{"Idempotency-Key", "add-coins-1"}};

  Answer first = add(player, "CO", 5, key);
  ASSERT_EQ(first.status, 200);
  Answer repeat = add(player, "CO", 5, key);
  EXPECT_EQ(repeat.status, 200);
  EXPECT_EQ(repeat.json, first.json);
  // One add of 5, not two: the repeat returned the stored answer without adding again.
  EXPECT_EQ(balance(player, "CO"), 5);

  // The same key with another amount is neither replayed nor carried out, so the balance stays at
  // 5.
  Answer changed = add(player, "CO", 6, key);
  EXPECT_EQ(changed.status, 422);
  EXPECT_EQ(changed.code(), "idempotency_key_reused");
  EXPECT_EQ(balance(player, "CO"), 5);

  // The same key on another route, or by another player, is a different key.
  const httplib::Headers same{{"Idempotency-Key", "add-coins-1"}};
  // Subtracting 2 from 5 gives 3, which shows the operation really ran although the key text was
  // already used for an add.
  EXPECT_EQ(player.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 2}}, same)
                .json["balance"],
            3);
  Client other = server.player("other-retry-device");
  EXPECT_EQ(add(other, "CO", 5, key).json["balance"], 5);

  // A refusal is an answer too: the repeat gets it again even once funds would allow it.
  const httplib::Headers refused_key{{"Idempotency-Key", "too-much"}};
  // The balance is 3 here, so taking 10 is refused and that refusal is stored under the key.
  Answer refused =
      player.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 10}}, refused_key);
  EXPECT_EQ(refused.code(), "insufficient_funds");
  add(player, "CO", 100);
  // With 103 in the balance a fresh subtraction of 10 would succeed. Getting the same 409 body,
  // and still 103 below, shows that the request was not carried out anew.
  Answer replayed =
      player.post(Client::route("currency/subtract"), json{{"currency", "CO"}, {"amount", 10}}, refused_key);
  EXPECT_EQ(replayed.status, 409);
  EXPECT_EQ(replayed.body, refused.body);
  EXPECT_EQ(balance(player, "CO"), 103);

  // Purchases replay the same instance rather than granting a second one.
  const httplib::Headers buy_key{{"Idempotency-Key", "buy-duck2"}};
  // The price is 0, so the purchases leave the balance at 103 for the check after the restart.
  const json buy{{"catalog_version", "1"}, {"item_id", "duck2"}, {"price", 0}, {"currency", "CO"}};
  Answer bought = player.post(Client::route("purchase"), buy, buy_key);
  Answer bought_again = player.post(Client::route("purchase"), buy, buy_key);
  EXPECT_EQ(bought_again.json, bought.json);
  EXPECT_EQ(player.get(Client::route("inventory")).json["items"].size(), 1u);

  // Keys survive a restart.
  server.restart();
  Client after_restart = server.player("retry-device");
  // The replayed answer still says 5, the balance at the time of the first add, while the stored
  // balance is 103. A replay repeats the old answer and does not report the current state.
  EXPECT_EQ(add(after_restart, "CO", 5, key).json, first.json);
  EXPECT_EQ(balance(after_restart, "CO"), 103);
}

}  // namespace
}  // namespace ducktrail::server::testing
