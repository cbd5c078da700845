// Currency grants and subtractions: the request fields, the local mirror changed at once (and
// never rolled back), and the log line of each request's own answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_fixture.h"

namespace game {

namespace {

class CurrencyChanges : public HubFixture {
 protected:
  void SetUp() override { start_game(); }
};

struct GrantCase {
  std::string currency;
  int32_t amount;
  int32_t coins_after;        // from 10 coins
  int32_t playerlevel_after;  // from level 1
};

TEST_F(CurrencyChanges, GrantSendsAtOnceChangesItsMirrorAndLogsItsOwnAnswer) {
  const GrantCase cases[] = {
      {"CO", 7, 17, 1}, {"CO", 0, 10, 1},  // a level cleared with no duckling still sends its grant
      {"CO", -5, 5, 1},                    // amounts are not checked
      {"LV", 1, 10, 2}, {"LA", 1, 10, 1},  // the caller keeps playerlevel_adjustment itself
      {"XX", 3, 10, 1},
  };
  for (const GrantCase& c : cases) {
    SCOPED_TRACE(c.currency + " " + std::to_string(c.amount));
    hub().coins = 10;
    hub().playerlevel = 1;
    hub().playerlevel_adjustment = 4;

    hub().GrantCurrency(c.currency, c.amount);

    const platform::FakeRequest sent = backend.last("currency/add");
    EXPECT_EQ(sent.arguments, (nlohmann::json{{"currency", c.currency}, {"amount", c.amount}}));
    EXPECT_EQ(hub().coins, c.coins_after);
    EXPECT_EQ(hub().playerlevel, c.playerlevel_after);
    EXPECT_EQ(hub().playerlevel_adjustment, 4);

    size_t mark = log_texts().size();
    backend.succeed(sent.index, platform::CurrencyResult{c.currency, 999});
    run_frames(1);
    EXPECT_EQ(log_since(mark),
              (std::vector<std::string>{"successfully added user currency name: " + c.currency + " amount " +
                                        std::to_string(c.amount)}));
    EXPECT_EQ(hub().coins, c.coins_after) << "the balance in the answer is not read";

    // A failed grant logs its line and keeps the local change.
    hub().GrantCurrency(c.currency, c.amount);
    mark = log_texts().size();
    backend.fail_network(backend.last("currency/add").index);
    run_frames(1);
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{"error at adding other currencies"}));
    EXPECT_EQ(hub().coins, 10 + 2 * (c.coins_after - 10));
    EXPECT_EQ(hub().playerlevel, 1 + 2 * (c.playerlevel_after - 1));
  }
}

TEST_F(CurrencyChanges, AnswersInAnyOrderNameTheirOwnRequest) {
  hub().GrantCurrency("CO", 3);
  const size_t coins_request = backend.last("currency/add").index;
  hub().GrantCurrency("LA", 1);
  const size_t levels_request = backend.last("currency/add").index;
  hub().SubtractCurrency("CO", 100);
  const size_t subtract_request = backend.last("currency/subtract").index;
  const size_t mark = log_texts().size();

  backend.succeed(subtract_request, platform::CurrencyResult{"CO", 0});
  backend.succeed(levels_request, platform::CurrencyResult{"LA", 1});
  backend.succeed(coins_request, platform::CurrencyResult{"CO", 3});
  run_frames(1);

  EXPECT_EQ(log_since(mark),
            (std::vector<std::string>{"successfully decreased CO by 100",
                                      "successfully added user currency name: LA amount 1",
                                      "successfully added user currency name: CO amount 3"}));
}

TEST_F(CurrencyChanges, SubtractLowersOnlyCoinsAndLogsOnlySuccess) {
  struct Case {
    std::string currency;
    int32_t amount;
    int32_t coins_after;  // from 150 coins
  };
  const Case cases[] = {
      {"CO", 100, 50},
      {"LV", 1, 150},  // the player level is never lowered locally
      {"LA", 2, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    hub().coins = 150;
    hub().playerlevel = 1;

    hub().SubtractCurrency(c.currency, c.amount);
    const platform::FakeRequest sent = backend.last("currency/subtract");
    EXPECT_EQ(sent.arguments, (nlohmann::json{{"currency", c.currency}, {"amount", c.amount}}));
    EXPECT_EQ(hub().coins, c.coins_after) << "before any answer";
    EXPECT_EQ(hub().playerlevel, 1);

    size_t mark = log_texts().size();
    backend.succeed(sent.index, platform::CurrencyResult{c.currency, 0});
    run_frames(1);
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{"successfully decreased " + c.currency + " by " +
                                                         std::to_string(c.amount)}));

    hub().SubtractCurrency(c.currency, c.amount);
    mark = log_texts().size();
    backend.fail(backend.last("currency/subtract").index, "insufficient_funds", "not enough CO");
    run_frames(1);
    EXPECT_TRUE(log_since(mark).empty());
    EXPECT_EQ(hub().coins, 150 - 2 * (150 - c.coins_after)) << "no rollback after a failure";
  }
}

TEST_F(CurrencyChanges, MirrorStopsAtTheEndsOfTheRangeInsteadOfWrapping) {
  hub().coins = 2147483600;
  hub().GrantCurrency("CO", 100);
  EXPECT_EQ(hub().coins, 2147483647);
  hub().coins = -2147483600;
  hub().SubtractCurrency("CO", 100);
  EXPECT_EQ(hub().coins, -2147483647 - 1);
  hub().playerlevel = 2147483647;
  hub().GrantCurrency("LV", 1);
  EXPECT_EQ(hub().playerlevel, 2147483647);
}

TEST_F(CurrencyChanges, CoinLabelShowsALocalGrantOnTheNextFrameWithTheBackendDown) {
  hub().coins = 4;
  hub().GrantCurrency("CO", 6);
  run_frames(1);
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "10");
  const size_t mark = log_texts().size();
  backend.fail_network(backend.last("currency/add").index);
  run_frames(1);
  EXPECT_EQ(log_since(mark), (std::vector<std::string>{"error at adding other currencies"}));
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "10");
}

}  // namespace

}  // namespace game
