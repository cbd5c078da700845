// The storage interface on each engine, below the HTTP layer: the same calls give the same
// answers on SQLite and on PostgreSQL (refusals that leave nothing, replays of keyed calls,
// leaderboard order and ties), and writers racing on one account lose nothing — on PostgreSQL
// also when they write through two storages (two server instances) on one database.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/pg_storage.h"
#include "server/sqlite_storage.h"
#include "support/server/postgres_cluster.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using test_support::TestDatabase;

// One database of the engine under test, and storages opened on it.
class EngineDatabase {
 public:
  explicit EngineDatabase(const std::string& engine) : engine_(engine) {
    if (engine_ == "postgres") database_ = std::make_unique<TestDatabase>();
  }
  // `retention`: how long idempotency keys are kept, and how often old ones are deleted.
  std::unique_ptr<Storage> open(std::chrono::milliseconds retention = std::chrono::hours(24)) const {
    const auto maintenance = std::min<std::chrono::milliseconds>(retention, std::chrono::minutes(1));
    if (database_) {
      PostgresOptions options;
      options.url = database_->url();
      options.pool_size = 8;
      options.idempotency_retention = retention;
      options.maintenance_interval = maintenance;
      return std::make_unique<PostgresStorage>(options);
    }
    SqliteOptions options;
    options.path = folder_ / "engine.db";
    options.durability = Durability::normal;
    options.idempotency_retention = retention;
    options.maintenance_interval = maintenance;
    return std::make_unique<SqliteStorage>(options);
  }
  bool shared() const { return database_ != nullptr; }  // more than one storage may open it

 private:
  std::string engine_;
  TemporaryFolder folder_;
  std::unique_ptr<TestDatabase> database_;
};

class StorageEngines : public ::testing::TestWithParam<std::string> {
 protected:
  EngineDatabase database{GetParam()};
};

const AnswerRenderer render_balance = [](const CommandResult& result) {
  return StoredAnswer{result.refusal == Refusal::none ? 200 : 409, std::to_string(result.balance)};
};

AccountId new_account(Storage& storage, const std::string& device) {
  DeviceLogin login;
  login.device_hash = "hash of " + device;
  login.create_account = true;
  login.secret_hash = std::string(32, '\x07');
  login.expires_at_ms = 1LL << 50;
  const LoginResult result = storage.login_device(login);
  EXPECT_EQ(result.refusal, Refusal::none);
  EXPECT_TRUE(result.newly_created);
  return result.account_id;
}

std::int64_t balance_of(Storage& storage, AccountId account, const std::string& currency) {
  for (const auto& [name, balance] : storage.read_inventory(account).balances)
    if (name == currency) return balance;
  return -1;  // no row
}

TEST_P(StorageEngines, RefusalsLeaveNothingAndKeyedCallsReplay) {
  auto storage = database.open();
  const AccountId account = new_account(*storage, "refusals");
  struct Step {
    std::int64_t delta;
    Refusal refusal;
    std::int64_t balance_after;  // -1: still no row
  };
  const Step steps[] = {
      {-1, Refusal::insufficient_funds, -1},       // below the initial balance of 0
      {2147483647, Refusal::none, 2147483647},     // the first row, at the top
      {1, Refusal::balance_overflow, 2147483647},  // one past it
      {-2147483647, Refusal::none, 0},             // back to nothing
      {-1, Refusal::insufficient_funds, 0},
  };
  for (const Step& step : steps) {
    const Applied applied =
        storage->apply(account, BalanceChange{"CO", step.delta, 0}, nullptr, render_balance);
    EXPECT_EQ(applied.result.refusal, step.refusal) << step.delta;
    if (step.refusal != Refusal::none) {
      EXPECT_EQ(applied.result.refused_name, "CO");
    }
    EXPECT_EQ(balance_of(*storage, account, "CO"), step.balance_after) << step.delta;
  }

  // A purchase without the funds grants nothing; with them, both or neither.
  EXPECT_EQ(storage->apply(account, PurchaseCommand{"1", "golden", "CO", 5, 0}, nullptr, render_balance)
                .result.refusal,
            Refusal::insufficient_funds);
  EXPECT_TRUE(storage->read_inventory(account).items.empty());

  // Statistics: an overflow anywhere in the command writes none of it.
  const StatisticsCommand overflowing{
      {{"ducks", 5, Combine::sum}, {"best", 2147483647, Combine::sum}, {"best", 1, Combine::sum}}};
  const Applied refused = storage->apply(account, overflowing, nullptr, render_balance);
  EXPECT_EQ(refused.result.refusal, Refusal::statistic_overflow);
  EXPECT_EQ(refused.result.refused_name, "best");
  EXPECT_TRUE(storage->read_statistics(account, {}).empty());

  // A keyed call: a repeat replays the first answer, another body under the key is refused.
  const IdempotencyKey key{"currency_add", "k-1", "digest one"};
  const Applied first = storage->apply(account, BalanceChange{"CO", 7, 0}, &key, render_balance);
  EXPECT_EQ(first.kind, Applied::Kind::fresh);
  const Applied again = storage->apply(account, BalanceChange{"CO", 7, 0}, &key, render_balance);
  EXPECT_EQ(again.kind, Applied::Kind::replayed);
  EXPECT_EQ(again.answer.status, 200);
  EXPECT_EQ(again.answer.body, "7");
  const IdempotencyKey other_body{"currency_add", "k-1", "digest two"};
  EXPECT_EQ(storage->apply(account, BalanceChange{"CO", 7, 0}, &other_body, render_balance).kind,
            Applied::Kind::key_reused);
  EXPECT_EQ(balance_of(*storage, account, "CO"), 7);
  // A refusal is stored as the answer too, and the same key on another route is another key.
  const IdempotencyKey refused_key{"currency_subtract", "k-1", "digest three"};
  EXPECT_EQ(storage->apply(account, BalanceChange{"CO", -100, 0}, &refused_key, render_balance).kind,
            Applied::Kind::fresh);
  EXPECT_EQ(storage->apply(account, BalanceChange{"CO", -100, 0}, &refused_key, render_balance).answer.status,
            409);

  // Display names: one account per name key.
  const AccountId other = new_account(*storage, "other");
  EXPECT_EQ(
      storage->apply(account, DisplayNameCommand{"Quack", "quack"}, nullptr, render_balance).result.refusal,
      Refusal::none);
  EXPECT_EQ(
      storage->apply(other, DisplayNameCommand{"QUACK", "quack"}, nullptr, render_balance).result.refusal,
      Refusal::display_name_taken);
  EXPECT_FALSE(storage->read_profile(other)->display_name);
  EXPECT_EQ(storage->read_profile(account)->display_name, "Quack");
}

TEST_P(StorageEngines, LeaderboardOrdersTiesByWhoReachedTheValueFirst) {
  auto storage = database.open();
  std::vector<AccountId> accounts;
  for (int i = 0; i < 5; ++i) accounts.push_back(new_account(*storage, "board-" + std::to_string(i)));
  const int values[] = {10, 30, 10, 20, 30};  // accounts 1 and 4 tie at 30, 0 and 2 at 10
  for (int i = 0; i < 5; ++i)
    storage->apply(accounts[i], StatisticsCommand{{{"ducks", values[i], Combine::max}}}, nullptr,
                   render_balance);
  // An update that leaves the value where it was keeps its place; one that raises it moves it.
  storage->apply(accounts[1], StatisticsCommand{{{"ducks", 5, Combine::max}}}, nullptr, render_balance);
  storage->apply(accounts[0], StatisticsCommand{{{"ducks", 20, Combine::max}}}, nullptr, render_balance);
  std::vector<AccountId> order;
  for (const auto& row : storage->read_leaderboard("ducks", 0, 10)) order.push_back(row.account_id);
  EXPECT_EQ(order, (std::vector<AccountId>{accounts[1], accounts[4], accounts[3], accounts[0], accounts[2]}));
  const auto page = storage->read_leaderboard("ducks", 2, 2);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].account_id, accounts[3]);
  EXPECT_EQ(page[1].value, 20);
  EXPECT_TRUE(storage->read_leaderboard("ducks", 5, 10).empty());
}

// Eight writers on one account, through two storages where the engine allows it: every change
// counted once, and the balance never goes below zero while they also spend.
TEST_P(StorageEngines, RacingWritersLoseNothing) {
  auto first = database.open();
  auto second = database.shared() ? database.open() : nullptr;
  const AccountId account = new_account(*first, "racing");
  constexpr int writers = 8;
  constexpr int rounds = 100;
  std::atomic<int> spent{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      Storage& storage = second && w % 2 ? *second : *first;
      for (int i = 0; i < rounds; ++i) {
        storage.apply(account, BalanceChange{"CO", 1, 0}, nullptr, render_balance);
        storage.apply(account, StatisticsCommand{{{"ducks", 1, Combine::sum}}}, nullptr, render_balance);
        const Applied spend = storage.apply(account, BalanceChange{"LV", -1, 100}, nullptr, render_balance);
        if (spend.result.refusal == Refusal::none) {
          ++spent;
          EXPECT_GE(spend.result.balance, 0);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(balance_of(*first, account, "CO"), writers * rounds);
  EXPECT_EQ(spent.load(), 100);
  EXPECT_EQ(balance_of(*first, account, "LV"), 0);
  const auto statistics = first->read_statistics(account, {"ducks"});
  ASSERT_EQ(statistics.size(), 1u);
  EXPECT_EQ(statistics[0].value, writers * rounds);
}

// A device has one account wherever it logs in: a login of a device without one writes nothing
// unless it may make one, and devices logging in at once (through two storages on PostgreSQL)
// get one account, made once, and sessions of their own.
TEST_P(StorageEngines, EachDeviceGetsOneAccountHoweverItsLoginsMeet) {
  auto first = database.open();
  auto second = database.shared() ? database.open() : nullptr;
  DeviceLogin login;
  login.device_hash = "hash of a device racing itself";
  login.secret_hash = std::string(32, '\x05');
  login.expires_at_ms = 1LL << 50;
  EXPECT_FALSE(first->login_known_device(login));
  EXPECT_EQ(first->login_device(login).refusal, Refusal::account_not_found);
  EXPECT_FALSE(first->find_device_account(login.device_hash));

  login.create_account = true;
  constexpr int logins = 8;
  std::vector<LoginResult> results(logins);
  std::vector<std::thread> threads;
  for (int i = 0; i < logins; ++i) {
    threads.emplace_back([&, i] { results[i] = (second && i % 2 ? *second : *first).login_device(login); });
  }
  for (auto& thread : threads) thread.join();
  int made = 0;
  for (const LoginResult& result : results) {
    EXPECT_EQ(result.refusal, Refusal::none);
    EXPECT_EQ(result.account_id, results[0].account_id);
    made += result.newly_created;
  }
  EXPECT_EQ(made, 1);

  // Found again by a storage that has not seen it (a second instance), with or without leave to
  // make an account; every session is its own and opens the account.
  auto fresh = database.shared() ? database.open() : nullptr;
  Storage& other = fresh ? *fresh : *first;
  const LoginResult again = other.login_device(login);
  EXPECT_FALSE(again.newly_created);
  login.create_account = false;
  const std::optional<LoginResult> known = (second ? *second : *first).login_known_device(login);
  ASSERT_TRUE(known);
  for (const LoginResult& result : {again, *known}) {
    EXPECT_EQ(result.account_id, results[0].account_id);
    EXPECT_NE(result.session_id, results[0].session_id);
    const std::optional<Session> session = first->find_session(result.session_id, login.secret_hash);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->account_id, results[0].account_id);
  }
}

// Keys older than the retention are deleted in the background: the same key then applies again.
TEST_P(StorageEngines, OldIdempotencyKeysAreDeleted) {
  auto storage = database.open(std::chrono::milliseconds(100));
  const AccountId account = new_account(*storage, "forgetful");
  const IdempotencyKey key{"currency_add", "old-key", "digest"};
  ASSERT_EQ(storage->apply(account, BalanceChange{"CO", 1, 0}, &key, render_balance).kind,
            Applied::Kind::fresh);
  EXPECT_EQ(storage->apply(account, BalanceChange{"CO", 1, 0}, &key, render_balance).kind,
            Applied::Kind::replayed);
  Applied::Kind kind = Applied::Kind::replayed;
  for (int i = 0; i < 200 && kind == Applied::Kind::replayed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kind = storage->apply(account, BalanceChange{"CO", 1, 0}, &key, render_balance).kind;
  }
  EXPECT_EQ(kind, Applied::Kind::fresh) << "the key was still there after 10 s";
  EXPECT_EQ(balance_of(*storage, account, "CO"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, StorageEngines, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace ducktrail::server::testing
