// Currency grants and subtractions: the request fields, the local copy changed at once and then
// set to the balance each answer carries, a failed grant taken back, and the log line of each
// request's own answer.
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
  int32_t levels_after;       // from 4 levels cleared
};

TEST_F(CurrencyChanges, GrantSendsAtOnceRaisesItsCopyAndFollowsTheAnswer) {
  const GrantCase cases[] = {
      {"CO", 7, 17, 1, 4}, {"CO", 0, 10, 1, 4},  // a level cleared with no duckling still sends its grant
      {"CO", -5, 5, 1, 4},                       // amounts are not checked
      {"LV", 1, 10, 2, 4}, {"LA", 1, 10, 1, 5}, {"XX", 3, 10, 1, 4},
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
    EXPECT_EQ(hub().playerlevel_adjustment, c.levels_after);

    // The backend's balance differs from the local guess: the copy takes it.
    size_t mark = log_texts().size();
    backend.succeed(sent.index, platform::CurrencyResult{c.currency, 999});
    run_frames(1);
    EXPECT_EQ(log_since(mark),
              (std::vector<std::string>{"successfully added user currency name: " + c.currency + " amount " +
                                        std::to_string(c.amount)}));
    EXPECT_EQ(hub().coins, c.currency == "CO" ? 999 : 10);
    EXPECT_EQ(hub().playerlevel, c.currency == "LV" ? 999 : 1);
    EXPECT_EQ(hub().playerlevel_adjustment, c.currency == "LA" ? 999 : 4);

    // A grant that finally fails logs its line and takes its raise back.
    hub().coins = 10;
    hub().playerlevel = 1;
    hub().playerlevel_adjustment = 4;
    hub().GrantCurrency(c.currency, c.amount);
    mark = log_texts().size();
    backend.fail(backend.last("currency/add").index, "invalid_currency", "no such currency");
    run_frames(1);
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{"error at adding other currencies"}));
    EXPECT_EQ(hub().coins, 10);
    EXPECT_EQ(hub().playerlevel, 1);
    EXPECT_EQ(hub().playerlevel_adjustment, 4);
  }
}

// Writes are answered in order, so a balance comes before the changes still waiting: the copy
// is that balance plus them, and a failed grant among them is taken back alone.
TEST_F(CurrencyChanges, ABalanceCountsTheChangesStillWaiting) {
  hub().coins = 10;
  hub().GrantCurrency("CO", 5);
  const size_t first = backend.last("currency/add").index;
  hub().GrantCurrency("CO", 3);
  const size_t second = backend.last("currency/add").index;
  hub().SubtractCurrency("CO", 100);
  const size_t third = backend.last("currency/subtract").index;
  hub().GrantCurrency("CO", 200);
  const size_t fourth = backend.last("currency/add").index;
  ASSERT_EQ(hub().coins, 118);

  backend.succeed(first, platform::CurrencyResult{"CO", 12});  // the server had 7, not 10
  run_frames(1);
  EXPECT_EQ(hub().coins, 12 + 3 - 100 + 200);
  backend.fail(second, "invalid_currency", "refused");
  run_frames(1);
  EXPECT_EQ(hub().coins, 12 - 100 + 200) << "only the failed grant's raise is taken back";
  backend.fail(third, "insufficient_funds", "not enough CO");
  run_frames(1);
  EXPECT_EQ(hub().coins, 12 - 100 + 200) << "a refused subtraction stays lowered until the next answer";
  backend.succeed(fourth, platform::CurrencyResult{"CO", 212});
  run_frames(1);
  EXPECT_EQ(hub().coins, 212) << "the last answer leaves exactly the server's balance";
}

TEST_F(CurrencyChanges, AGrantFailingOnlyInTransportIsAlsoTakenBack) {
  hub().coins = 4;
  hub().GrantCurrency("CO", 6);
  run_frames(1);
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "10") << "the screen shows the grant at once";
  backend.fail_network(backend.last("currency/add").index);
  run_frames(2);
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "4");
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
    backend.succeed(sent.index, platform::CurrencyResult{c.currency, 40});
    run_frames(1);
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{"successfully decreased " + c.currency + " by " +
                                                         std::to_string(c.amount)}));
    EXPECT_EQ(hub().coins, c.currency == "CO" ? 40 : 150) << "the copy takes the answer's balance";
    EXPECT_EQ(hub().playerlevel, c.currency == "LV" ? 40 : 1);

    hub().coins = 150;
    hub().SubtractCurrency(c.currency, c.amount);
    mark = log_texts().size();
    backend.fail(backend.last("currency/subtract").index, "insufficient_funds", "not enough CO");
    run_frames(1);
    EXPECT_TRUE(log_since(mark).empty());
    EXPECT_EQ(hub().coins, c.coins_after) << "a failed subtraction stays lowered";
  }
}

TEST_F(CurrencyChanges, MirrorStopsAtTheEndsOfTheRangeInsteadOfWrapping) {
  hub().coins = 2147483600;
  hub().GrantCurrency("CO", 100);
  EXPECT_EQ(hub().coins, 2147483647);
  // Taking the grant back removes what was actually added, not the whole amount.
  backend.fail(backend.last("currency/add").index, "overflow", "balance out of range");
  run_frames(1);
  EXPECT_EQ(hub().coins, 2147483600);
  hub().coins = -2147483600;
  hub().SubtractCurrency("CO", 100);
  EXPECT_EQ(hub().coins, -2147483647 - 1);
  hub().playerlevel = 2147483647;
  hub().GrantCurrency("LV", 1);
  EXPECT_EQ(hub().playerlevel, 2147483647);
}

}  // namespace

}  // namespace game
