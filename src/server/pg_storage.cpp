// PostgreSQL storage: each operation's SQL. Concurrency comes from the database, not from this
// process: balances change in one atomic upsert whose condition is the funds or overflow check
// (so two instances can never both spend the last coin), statistics rows are locked FOR UPDATE
// before their new values are worked out, and an idempotency key is a primary key, so the same
// key applied at two instances at once commits once; the other transaction meets the key,
// runs again and answers with the stored answer.
#include "server/pg_storage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "server/crypto.h"
#include "server/pg_schema.h"
#include "server/wall_clock.h"

namespace ducktrail::server {
namespace {

using postgres::Connection;
using postgres::Param;
using postgres::Result;
using postgres::Statement;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();

// The conflict seen by a transaction that found no row, then met the row another instance had
// inserted meanwhile: run it again, now finding the row.
postgres::Error conflict() { return postgres::Error("a concurrent write took the row", "40001", false); }

std::int64_t random_id() {
  while (true) {
    const std::string bytes = random_bytes(8);
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    const auto id = static_cast<std::int64_t>(value >> 1);
    if (id > 0) return id;
  }
}

// ---- Statements ----

const Statement find_account{"find_account", "SELECT id FROM accounts WHERE device_hash = $1"};
// The device's account, found or made, and its new session, in one statement; the third column
// says whether the account is new. No row back when another login made the account meanwhile
// (it is not in this statement's snapshot, and its key stops this one's insert).
const Statement account_and_session{
    "account_and_session",
    "WITH found AS (SELECT id FROM accounts WHERE device_hash = $1), "
    "made AS (INSERT INTO accounts (device_hash, created_at_ms) SELECT $1, $2 WHERE NOT EXISTS (SELECT FROM "
    "found) "
    "ON CONFLICT (device_hash) DO NOTHING RETURNING id), "
    "owner AS (SELECT id FROM found UNION ALL SELECT id FROM made) "
    "INSERT INTO sessions (secret_hash, account_id, expires_at_ms) SELECT $3, id, $4 FROM owner "
    "RETURNING id, account_id, EXISTS (SELECT FROM made)"};
const Statement make_session{
    "make_session",
    "INSERT INTO sessions (secret_hash, account_id, expires_at_ms) VALUES ($1, $2, $3) RETURNING id"};
// A device's new session, made only when the device has an account: a login in one statement.
const Statement session_for_device{
    "session_for_device",
    "INSERT INTO sessions (secret_hash, account_id, expires_at_ms) SELECT $2, id, $3 FROM accounts "
    "WHERE device_hash = $1 RETURNING id, account_id"};
const Statement find_session_row{"find_session",
                                 "SELECT secret_hash, account_id, expires_at_ms FROM sessions WHERE id = $1"};
// Items first in the order they were acquired, then the balances; one statement, one snapshot.
const Statement inventory_rows{
    "inventory",
    "SELECT 0 AS kind, item_id, instance_id, catalog_version, acquired_seq FROM items WHERE account_id = $1 "
    "UNION ALL SELECT 1, currency, balance, NULL, 0 FROM balances WHERE account_id = $1 "
    "ORDER BY kind, acquired_seq"};
const Statement statistics_rows{"statistics", "SELECT name, value FROM statistics WHERE account_id = $1"};
const Statement leaderboard_page{
    "leaderboard",
    // The page is cut from the board index alone; only its own rows look up their names.
    "SELECT s.account_id, a.display_name, s.value FROM "
    "(SELECT account_id, value, reached_seq FROM statistics WHERE name = $1 "
    " ORDER BY value DESC, reached_seq, account_id LIMIT $2 OFFSET $3) s "
    "JOIN accounts a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_seq, s.account_id"};
const Statement own_standing{"own_standing",
                             "SELECT a.display_name, s.value FROM accounts a "
                             "LEFT JOIN statistics s ON s.account_id = a.id AND s.name = $2 WHERE a.id = $1"};
const Statement profile_row{"profile", "SELECT display_name FROM accounts WHERE id = $1"};
const Statement profile_row_locked{"profile_locked",
                                   "SELECT display_name FROM accounts WHERE id = $1 FOR UPDATE"};
// The new balance is written only when it stays within 0..int32 max; no row back means refused
// or no row yet.
const Statement change_balance{
    "change_balance",
    "UPDATE balances SET balance = balance + $3::bigint WHERE account_id = $1 AND currency = $2 "
    "AND balance + $3::bigint BETWEEN 0 AND 2147483647 RETURNING balance"};
const Statement first_balance{"first_balance",
                              "INSERT INTO balances (account_id, currency, balance) VALUES ($1, $2, $3) "
                              "ON CONFLICT (account_id, currency) DO NOTHING RETURNING balance"};
const Statement balance_row{"balance",
                            "SELECT balance FROM balances WHERE account_id = $1 AND currency = $2"};
const Statement add_item{
    "add_item",
    "INSERT INTO items (instance_id, account_id, item_id, catalog_version, acquired_seq) "
    "VALUES ($1, $2, $3, $4, nextval('board_seq')) ON CONFLICT (instance_id) DO NOTHING"};
const Statement statistics_locked{
    "statistics_locked",
    "SELECT name, value FROM statistics WHERE account_id = $1 AND name = ANY($2::text[]) FOR UPDATE"};
const Statement insert_statistic{
    "insert_statistic",
    "INSERT INTO statistics (account_id, name, value, reached_seq) VALUES ($1, $2, $3, nextval('board_seq')) "
    "ON CONFLICT (account_id, name) DO NOTHING"};
const Statement update_statistic{"update_statistic",
                                 "UPDATE statistics SET value = $3, reached_seq = nextval('board_seq') WHERE "
                                 "account_id = $1 AND name = $2"};
const Statement name_taken{"name_taken", "SELECT 1 FROM accounts WHERE display_name_fold = $1 AND id <> $2"};
const Statement set_name{"set_name",
                         "UPDATE accounts SET display_name = $2, display_name_fold = $3 WHERE id = $1"};
const Statement find_key{"find_key",
                         "SELECT request_digest, status, body FROM idempotency_keys "
                         "WHERE account_id = $1 AND route = $2 AND idempotency_key = $3"};
const Statement store_key{
    "store_key",
    "INSERT INTO idempotency_keys (account_id, route, idempotency_key, request_digest, status, body, "
    "created_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7)"};
const Statement meta_row{"meta", "SELECT value FROM server_meta WHERE key = $1"};
const Statement meta_insert{
    "meta_insert", "INSERT INTO server_meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING"};
const Statement any_account{"any_account", "SELECT 1 FROM accounts LIMIT 1"};
const Statement ping{"ping", "SELECT 1"};
// In batches, so that no delete holds many rows or runs long.
const Statement drop_sessions{
    "drop_sessions",
    "DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE expires_at_ms < $1 LIMIT 5000)"};
const Statement drop_keys{"drop_keys",
                          "DELETE FROM idempotency_keys WHERE ctid IN (SELECT ctid FROM idempotency_keys "
                          "WHERE created_at_ms < $1 LIMIT 5000)"};

constexpr const char* fingerprint_key = "device_secret_fingerprint";

// A text[] literal of `names` for name = ANY($2).
std::string text_array(const std::vector<std::string>& names) {
  std::string array = "{";
  for (const auto& name : names) {
    if (array.size() > 1) array += ',';
    array += '"';
    for (const char c : name) {
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
  }
  return array + "}";
}

struct CommandRunner {
  Connection& connection;
  AccountId account;

  // Adds `delta` to a balance in one atomic statement whose condition is the bound check, so
  // concurrent writers at any instance never lose an update or pass a bound. An account without
  // a row holds `initial`: its first change inserts the row (or, when another writer inserted
  // it meanwhile, changes that row).
  CommandResult change(const std::string& currency, std::int32_t initial, std::int64_t delta) const {
    CommandResult result;
    while (true) {
      if (const Result row = connection.run(change_balance, {account, currency, delta}); !row.empty()) {
        result.balance = static_cast<std::int32_t>(row.integer(0, 0));
        return result;
      }
      const Result stored = connection.run(balance_row, {account, currency});
      const std::int64_t balance = (stored.empty() ? initial : stored.integer(0, 0)) + delta;
      if (balance < 0 || balance > int32_max) {
        result.refusal = balance < 0 ? Refusal::insufficient_funds : Refusal::balance_overflow;
        result.refused_name = currency;
        return result;
      }
      if (!stored.empty()) continue;  // changed in between: try the update again
      if (const Result row = connection.run(first_balance, {account, currency, balance}); !row.empty()) {
        result.balance = static_cast<std::int32_t>(row.integer(0, 0));
        return result;
      }
    }
  }

  CommandResult operator()(const BalanceChange& change) const {
    return this->change(change.currency, change.initial_balance, change.delta);
  }

  CommandResult operator()(const PurchaseCommand& purchase) const {
    CommandResult result =
        change(purchase.currency, purchase.initial_balance, -static_cast<std::int64_t>(purchase.price));
    if (result.refusal != Refusal::none) return result;
    Item item{purchase.item_id, 0, purchase.catalog_version};
    do {
      item.instance_id = random_id();
    } while (connection.run(add_item, {item.instance_id, account, item.item_id, item.catalog_version})
                 .affected() == 0);
    result.items.push_back(std::move(item));
    return result;
  }

  CommandResult operator()(const StatisticsCommand& command) const {
    // Lock the rows there are, work out every new value, write only if none overflows.
    struct Pending {
      std::int64_t value = 0;
      bool stored = false;
      bool changed = false;
      std::int64_t stored_value = 0;
    };
    std::vector<std::string> names;
    for (const auto& update : command.updates) names.push_back(update.name);
    std::map<std::string, Pending> pending;
    {
      const Result rows = connection.run(statistics_locked, {account, text_array(names)});
      for (int i = 0; i < rows.rows(); ++i) {
        const std::int64_t value = rows.integer(i, 1);
        pending[rows.text(i, 0)] = {value, true, false, value};
      }
    }
    for (const auto& update : command.updates) {
      Pending& entry = pending[update.name];
      // A player without a value starts from the update itself, whatever the combining rule.
      const std::int64_t value = entry.stored || entry.changed
                                     ? combined_value(update.combine, entry.value, update.value)
                                     : update.value;
      if (value > int32_max || value < int32_min) {
        CommandResult result;
        result.refusal = Refusal::statistic_overflow;
        result.refused_name = update.name;
        return result;
      }
      entry.changed = true;
      entry.value = value;
    }
    for (const auto& [name, entry] : pending) {
      if (!entry.changed) continue;
      if (!entry.stored) {
        // Another instance may have made the row since the lock above found none.
        if (connection.run(insert_statistic, {account, name, entry.value}).affected() == 0) throw conflict();
      } else if (entry.value != entry.stored_value) {  // an unchanged value keeps its place
        connection.run(update_statistic, {account, name, entry.value});
      }
    }
    return {};
  }

  CommandResult operator()(const DisplayNameCommand& command) const {
    CommandResult result;
    const Result row = connection.run(profile_row_locked, {account});
    if (row.empty()) {
      result.refusal = Refusal::account_not_found;
      return result;
    }
    result.display_name = command.display_name;
    if (row.optional_text(0, 0) == command.display_name) return result;
    // The unique key settles a race with another account taking the name at the same moment:
    // the loser's transaction runs again and finds the name taken.
    if (!connection.run(name_taken, {command.fold, account}).empty()) {
      result.refusal = Refusal::display_name_taken;
      result.refused_name = command.display_name;
      result.display_name.clear();
      return result;
    }
    connection.run(set_name, {account, command.display_name, command.fold});
    return result;
  }
};

void pause_before_retry(int attempt) {
  thread_local std::minstd_rand random(std::random_device{}());
  const int ceiling = std::min(50, 1 << std::min(attempt, 5));  // milliseconds, growing
  std::this_thread::sleep_for(std::chrono::microseconds(random() % (ceiling * 1000 + 1)));
}

void roll_back(Connection& connection) {
  if (!connection.usable()) return;
  try {
    connection.execute("ROLLBACK");
  } catch (...) {
  }
}

}  // namespace

// ---- Set-up ----

PostgresStorage::PostgresStorage(const PostgresOptions& options)
    : options_(options),
      pool_(options.url, options.pool_size, options.connect_timeout_seconds),
      sessions_(options.session_cache_entries) {
  {
    auto connection = pool_.lease();
    schema_version_ = postgres::migrate(*connection);
  }
  watcher_ = std::thread([this] { watch(); });
}

PostgresStorage::~PostgresStorage() {
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  watcher_.join();
}

// Pings the database on a connection of its own (a pool busy with slow queries is not an
// unreachable database), and now and then deletes expired sessions and old idempotency keys
// (every instance does it; a delete that finds nothing costs little).
void PostgresStorage::watch() {
  std::unique_ptr<Connection> connection;
  auto next_maintenance = std::chrono::steady_clock::now() + options_.maintenance_interval;
  std::unique_lock lock(watch_mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      if (!connection || !connection->usable()) {
        connection = std::make_unique<Connection>(options_.url, options_.connect_timeout_seconds);
        connection->execute("SET statement_timeout = 5000");  // a database that hangs is not healthy
      }
      connection->run(ping);
      reachable_ = true;
    } catch (const std::exception&) {
      reachable_ = false;
      connection.reset();
      pool_.discard_idle();
    }
    if (connection && std::chrono::steady_clock::now() >= next_maintenance) {
      // A failure here says nothing about health: the next round tries again.
      try {
        const std::int64_t now = now_ms();
        while (connection->run(drop_sessions, {now}).affected() == 5000 && !stopping_) {
        }
        while (connection->run(drop_keys, {now - options_.idempotency_retention.count()}).affected() ==
                   5000 &&
               !stopping_) {
        }
      } catch (const std::exception&) {
      }
      next_maintenance = std::chrono::steady_clock::now() + options_.maintenance_interval;
    }
    lock.lock();
    watch_wake_.wait_for(lock, options_.health_interval, [this] { return stopping_.load(); });
  }
}

template <typename Body>
auto PostgresStorage::transaction(Body&& body) -> decltype(body(std::declval<Connection&>())) {
  for (int attempt = 1;; ++attempt) {
    auto connection = pool_.lease();
    bool begun = false;
    try {
      connection->execute("BEGIN");
      begun = true;
      auto result = body(*connection);
      connection->execute("COMMIT");
      return result;
    } catch (const postgres::Error& error) {
      roll_back(*connection);
      // A connection found dead before anything was sent (the database restarted) is replaced;
      // once a transaction has begun, a lost connection leaves its outcome unknown.
      const bool again = error.retryable() || (!begun && error.connection_lost());
      if (!again || attempt >= options_.max_attempts) {
        if (error.connection_lost()) reachable_ = false;
        throw;
      }
    } catch (...) {
      roll_back(*connection);
      throw;
    }
    pause_before_retry(attempt);
  }
}

// A write is never sent twice: when its connection is lost its outcome is unknown, and the
// client's retry with its idempotency key settles it.
template <typename Body>
auto PostgresStorage::statement(Body&& body, bool repeatable) -> decltype(body(std::declval<Connection&>())) {
  for (int attempt = 1;; ++attempt) {
    auto connection = pool_.lease();
    try {
      return body(*connection);
    } catch (const postgres::Error& error) {
      if (!error.connection_lost() || !repeatable || attempt >= 2) {
        if (error.connection_lost()) reachable_ = false;
        throw;
      }
    }
  }
}

// ---- Accounts and sessions ----

// A device's account never changes once made (accounts are never deleted), so a found one is
// kept here: a returning device's login costs one statement, not two.
std::optional<AccountId> PostgresStorage::remembered_device(const std::string& device_hash) {
  std::lock_guard lock(devices_mutex_);
  if (auto found = devices_.find(device_hash); found != devices_.end()) return found->second;
  return std::nullopt;
}

std::optional<AccountId> PostgresStorage::find_device_account(const std::string& device_hash) {
  if (auto remembered = remembered_device(device_hash)) return remembered;
  const std::optional<AccountId> account = statement([&](Connection& connection) -> std::optional<AccountId> {
    const Result row = connection.run(find_account, {Param::bytes(device_hash)});
    if (row.empty()) return std::nullopt;
    return row.integer(0, 0);
  });
  if (account) remember_device(device_hash, *account);
  return account;
}

void PostgresStorage::remember_device(const std::string& device_hash, AccountId account) {
  std::lock_guard lock(devices_mutex_);
  if (devices_.size() >= max_remembered_devices) devices_.clear();  // start over rather than grow
  devices_.emplace(device_hash, account);
}

LoginResult PostgresStorage::login_device(const DeviceLogin& login) {
  LoginResult result;
  result.account_id = login.account;  // accounts are never deleted: a found one is still there
  if (result.account_id == 0) {
    if (auto remembered = remembered_device(login.device_hash)) result.account_id = *remembered;
  }
  if (result.account_id == 0 && login.create_account) {
    const Result row = statement(
        [&](Connection& connection) {
          return connection.run(account_and_session, {Param::bytes(login.device_hash), login.now_ms,
                                                      Param::bytes(login.secret_hash), login.expires_at_ms});
        },
        false);
    if (!row.empty()) {
      result.session_id = row.integer(0, 0);
      result.account_id = row.integer(0, 1);
      result.newly_created = row.text(0, 2) == "t";
      remember_device(login.device_hash, result.account_id);
      sessions_.insert(result.session_id, {login.secret_hash, {result.account_id, login.expires_at_ms}});
      return result;
    }
  }
  if (result.account_id == 0) {
    // Looked up again here: another login, at any instance, may have made it since.
    if (auto known = login_known_device(login)) return *known;
    if (!login.create_account) {
      result.refusal = Refusal::account_not_found;
      return result;
    }
    throw StorageFailure("the device's account was neither made nor found");
  }
  result.session_id = statement(
      [&](Connection& connection) {
        return connection
            .run(make_session, {Param::bytes(login.secret_hash), result.account_id, login.expires_at_ms})
            .integer(0, 0);
      },
      false);
  sessions_.insert(result.session_id, {login.secret_hash, {result.account_id, login.expires_at_ms}});
  return result;
}

// A remembered device needs only its session; any other is looked up and, when it has an
// account, given its session by the same statement. A device without one costs a read: the
// statement inserts nothing, so its commit writes nothing.
std::optional<LoginResult> PostgresStorage::login_known_device(const DeviceLogin& login) {
  if (auto remembered = remembered_device(login.device_hash)) {
    DeviceLogin known = login;
    known.account = *remembered;
    return login_device(known);
  }
  const Result row = statement(
      [&](Connection& connection) {
        return connection.run(session_for_device, {Param::bytes(login.device_hash),
                                                   Param::bytes(login.secret_hash), login.expires_at_ms});
      },
      false);
  if (row.empty()) return std::nullopt;
  LoginResult result;
  result.session_id = row.integer(0, 0);
  result.account_id = row.integer(0, 1);
  remember_device(login.device_hash, result.account_id);
  sessions_.insert(result.session_id, {login.secret_hash, {result.account_id, login.expires_at_ms}});
  return result;
}

std::optional<Session> PostgresStorage::find_session(SessionId id, const std::string& secret_hash) {
  // Sessions never change: one issued at another instance is read once, then kept here too.
  if (auto cached = sessions_.find(id, secret_hash)) return cached;
  const Result row =
      statement([&](Connection& connection) { return connection.run(find_session_row, {id}); });
  if (row.empty()) return std::nullopt;
  SessionCache::Entry entry{row.bytes(0, 0), {row.integer(0, 1), row.integer(0, 2)}};
  if (!same_digest(entry.secret_hash, secret_hash)) return std::nullopt;
  sessions_.insert(id, entry);
  return entry.session;
}

// ---- Reads ----

Inventory PostgresStorage::read_inventory(AccountId account) {
  const Result rows =
      statement([&](Connection& connection) { return connection.run(inventory_rows, {account}); });
  Inventory inventory;
  for (int i = 0; i < rows.rows(); ++i) {
    if (rows.integer(i, 0) == 0) {
      inventory.items.push_back({rows.text(i, 1), rows.integer(i, 2), rows.text(i, 3)});
    } else {
      inventory.balances.emplace_back(rows.text(i, 1), rows.integer(i, 2));
    }
  }
  return inventory;
}

std::vector<StatisticValue> PostgresStorage::read_statistics(AccountId account,
                                                             const std::vector<std::string>& names) {
  const Result rows =
      statement([&](Connection& connection) { return connection.run(statistics_rows, {account}); });
  std::map<std::string, std::int32_t> stored;
  for (int i = 0; i < rows.rows(); ++i)
    stored[rows.text(i, 0)] = static_cast<std::int32_t>(rows.integer(i, 1));
  std::vector<StatisticValue> values;
  if (names.empty()) {
    for (const auto& [name, value] : stored) values.push_back({name, value});
    return values;
  }
  for (const auto& name : names) {
    auto found = stored.find(name);
    if (found != stored.end()) values.push_back({name, found->second});
  }
  return values;
}

// Pages near the top are kept until this instance writes a statistic or a name, or until their
// lifetime ends: the version moves on at least that often, so no page is older than it.
std::shared_ptr<const LeaderboardCache::Page> PostgresStorage::cached_leaderboard_page(
    const std::string& statistic, std::int64_t start, int count) {
  const std::int64_t now = now_ms();
  std::int64_t epoch = leaderboard_epoch_ms_.load(std::memory_order_relaxed);
  if (now - epoch >= options_.leaderboard_lifetime.count() &&
      leaderboard_epoch_ms_.compare_exchange_strong(epoch, now)) {
    leaderboard_.bump();
  }
  return leaderboard_.find(statistic, start, count);
}

std::shared_ptr<const LeaderboardCache::Page> PostgresStorage::fresh_leaderboard_page(
    const std::string& statistic, std::int64_t start, int count) {
  const std::uint64_t version =
      leaderboard_.version();  // before the read: a write during it makes the page old
  const Result rows = statement([&](Connection& connection) {
    return connection.run(leaderboard_page, {statistic, count, start});
  });
  auto page = std::make_shared<LeaderboardCache::Page>();
  page->reserve(static_cast<std::size_t>(rows.rows()));
  for (int i = 0; i < rows.rows(); ++i)
    page->push_back(
        {rows.integer(i, 0), rows.optional_text(i, 1), static_cast<std::int32_t>(rows.integer(i, 2))});
  leaderboard_.store(statistic, start, count, version, page);
  return page;
}

std::vector<LeaderboardRow> PostgresStorage::read_leaderboard(const std::string& statistic,
                                                              std::int64_t start, int count) {
  if (auto page = cached_leaderboard_page(statistic, start, count)) return *page;
  return *fresh_leaderboard_page(statistic, start, count);
}

// A kept page may predate the asker's own write made through another instance: one look at
// their own row (a key lookup, cheaper than the page) tells whether the page still shows it.
std::vector<LeaderboardRow> PostgresStorage::read_leaderboard_for(AccountId asking,
                                                                  const std::string& statistic,
                                                                  std::int64_t start, int count) {
  std::shared_ptr<const LeaderboardCache::Page> page = cached_leaderboard_page(statistic, start, count);
  if (page && asking != 0) {
    const Result own = statement([&](Connection& connection) {
      return connection.run(own_standing, {asking, statistic});
    });
    OwnStanding now;
    if (!own.empty()) {
      now.display_name = own.optional_text(0, 0);
      if (!own.is_null(0, 1)) now.value = static_cast<std::int32_t>(own.integer(0, 1));
    }
    if (!shows_own_standing(*page, start, count, asking, now)) page = nullptr;
  }
  if (!page) page = fresh_leaderboard_page(statistic, start, count);
  return *page;
}

std::optional<Profile> PostgresStorage::read_profile(AccountId account) {
  const Result row =
      statement([&](Connection& connection) { return connection.run(profile_row, {account}); });
  if (row.empty()) return std::nullopt;
  return Profile{account, row.optional_text(0, 0)};
}

// ---- Commands ----

Applied PostgresStorage::apply_once(Connection& connection, AccountId account, const Command& command,
                                    const IdempotencyKey* key, const AnswerRenderer& render) {
  Applied applied;
  if (key) {
    const Result row = connection.run(find_key, {account, key->route, key->key});
    if (!row.empty()) {
      if (row.bytes(0, 0) != key->request_digest) {
        applied.kind = Applied::Kind::key_reused;
        return applied;
      }
      applied.kind = Applied::Kind::replayed;
      applied.answer = {static_cast<int>(row.integer(0, 1)), row.text(0, 2)};
      return applied;
    }
  }
  applied.result = std::visit(CommandRunner{connection, account}, command);
  if (key) {
    // Taken by a concurrent transaction with the same key: a unique violation, so this one
    // rolls back and runs again, and then replays that one's answer.
    const StoredAnswer answer = render(applied.result);
    connection.run(store_key, {account, key->route, key->key, Param::bytes(key->request_digest),
                               answer.status, answer.body, now_ms()});
  }
  return applied;
}

Applied PostgresStorage::apply(AccountId account, const Command& command, const IdempotencyKey* key,
                               const AnswerRenderer& render) {
  const LeaderboardCache::OutOfDateAfter pages_out_of_date(leaderboard_, command);
  // A balance change without a key is one atomic statement: no transaction around it.
  if (!key && std::holds_alternative<BalanceChange>(command)) {
    return statement(
        [&](Connection& connection) {
          Applied applied;
          applied.result = CommandRunner{connection, account}(std::get<BalanceChange>(command));
          return applied;
        },
        false);
  }
  return transaction(
      [&](Connection& connection) { return apply_once(connection, account, command, key, render); });
}

// ---- The device secret's fingerprint ----

std::optional<std::string> PostgresStorage::fingerprint() {
  const Result row =
      statement([&](Connection& connection) { return connection.run(meta_row, {fingerprint_key}); });
  if (row.empty()) return std::nullopt;
  return row.bytes(0, 0);
}

bool PostgresStorage::has_accounts() {
  return !statement([&](Connection& connection) { return connection.run(any_account); }).empty();
}

// Two instances starting together on a new database: the first fingerprint stays, and the
// caller compares its own with it.
std::string PostgresStorage::record(const std::string& fingerprint) {
  statement([&](Connection& connection) {
    return connection.run(meta_insert, {fingerprint_key, Param::bytes(fingerprint)});
  });
  return this->fingerprint().value_or(fingerprint);
}

}  // namespace ducktrail::server
