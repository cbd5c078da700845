// SQLite storage: connection set-up, the reader pool, and each operation's SQL. Every write is
// one job of the group-commit writer, so it runs in its own savepoint and returns only after
// the batch's COMMIT. Checks that depend on stored state (funds, overflow) read first and write
// only when the whole command can succeed, so a refusal leaves nothing behind.
#include "server/sqlite_storage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "server/crypto.h"
#include "server/display_name_rules.h"
#include "server/sqlite_schema.h"
#include "server/wall_clock.h"

namespace ducktrail::server {
namespace {

using sqlite::Connection;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();

// A random positive 63-bit id for item instances, so that they give nothing away.
std::int64_t random_id() {
  while (true) {
    const std::string bytes = random_bytes(8);
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    const auto id = static_cast<std::int64_t>(value >> 1);
    if (id > 0) return id;
  }
}

void configure(Connection& connection, Durability durability, int busy_timeout_ms) {
  // Small pages for a new database (no effect on an existing one): most writes change a row or
  // two at random places in their b-trees, and each changed page is copied whole into the WAL.
  connection.execute("PRAGMA page_size=1024");
  sqlite::use_wal(connection, busy_timeout_ms);
  connection.execute(durability == Durability::full ? "PRAGMA synchronous=FULL"
                                                    : "PRAGMA synchronous=NORMAL");
  // Not mapped: a mapped file stays in the process's resident memory page by page, up to its size.
  connection.execute("PRAGMA mmap_size=0");
  connection.execute("PRAGMA temp_store=MEMORY");
}

std::int64_t balance_of(Connection& connection, AccountId account, const std::string& currency,
                        std::int32_t initial) {
  auto select = connection.prepare("SELECT balance FROM balances WHERE account_id = ? AND currency = ?");
  select->bind(1, account).bind(2, currency);
  return select->step() ? select->column_int(0) : initial;
}

void store_balance(Connection& connection, AccountId account, const std::string& currency,
                   std::int64_t balance) {
  auto upsert = connection.prepare(
      "INSERT INTO balances (account_id, currency, balance) VALUES (?, ?, ?) "
      "ON CONFLICT (account_id, currency) DO UPDATE SET balance = excluded.balance");
  upsert->bind(1, account).bind(2, currency).bind(3, balance).run();
}

}  // namespace

// ---- Reader pool ----

class SqliteStorage::ReaderLease {
 public:
  ReaderLease(SqliteStorage& owner, std::unique_ptr<Connection> connection)
      : owner_(owner), connection_(std::move(connection)) {}
  ReaderLease(ReaderLease&&) = default;
  ~ReaderLease() {
    if (connection_) owner_.release_reader(std::move(connection_));
  }
  Connection& operator*() { return *connection_; }
  Connection* operator->() { return connection_.get(); }

 private:
  SqliteStorage& owner_;
  std::unique_ptr<Connection> connection_;
};

// A read transaction over several statements, so that they see one snapshot.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& connection) : connection_(connection) {
    connection_.prepare("BEGIN")->run();
  }
  ~ReadTransaction() {
    try {
      connection_.prepare("COMMIT")->run();
    } catch (...) {
    }
  }

 private:
  Connection& connection_;
};

std::unique_ptr<Connection> SqliteStorage::open_reader() const {
  auto connection = std::make_unique<Connection>(options_.path.string(), options_.busy_timeout_ms);
  connection->execute("PRAGMA query_only=1");
  connection->execute("PRAGMA mmap_size=0");  // page reads through the OS cache: one copy of the file in
                                              // memory, not one per reader
  // 256 KiB each, the b-trees' upper pages: there can be a reader for every handler thread.
  connection->execute("PRAGMA cache_size=-256");
  return connection;
}

// Readers come back to a LIFO pool, so the connections with warm caches are the ones reused. A
// cap (max_readers) makes callers wait for a free one; uncapped, a busy worker never waits on
// another that the scheduler has paused in the middle of its read.
SqliteStorage::ReaderLease SqliteStorage::lease_reader() {
  {
    std::unique_lock lock(readers_mutex_);
    readers_available_.wait(lock, [this] { return !idle_readers_.empty() || open_readers_ < max_readers_; });
    if (!idle_readers_.empty()) {
      auto connection = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return ReaderLease(*this, std::move(connection));
    }
    ++open_readers_;
  }
  try {
    return ReaderLease(*this, open_reader());
  } catch (...) {
    std::lock_guard lock(readers_mutex_);
    --open_readers_;
    readers_available_.notify_one();
    throw;
  }
}

void SqliteStorage::release_reader(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(readers_mutex_);
    idle_readers_.push_back(std::move(connection));
  }
  readers_available_.notify_one();
}

// ---- Set-up ----

SqliteStorage::SqliteStorage(const SqliteOptions& options)
    : lock_(options.path),
      options_(options),
      max_readers_(options.max_readers ? options.max_readers : SIZE_MAX),
      sessions_(options.session_cache_entries) {
  auto connection = std::make_unique<Connection>(options_.path.string(), options_.busy_timeout_ms);
  configure(*connection, options_.durability, options_.busy_timeout_ms);
  schema_version_ = sqlite::migrate(*connection);
  {
    auto select = connection->prepare(
        "SELECT MAX(COALESCE((SELECT MAX(reached_seq) FROM statistics), 0), "
        "COALESCE((SELECT MAX(acquired_seq) FROM items), 0))");
    if (select->step()) next_sequence_ = select->column_int(0) + 1;
  }
  // The checkpointer gets its own connection; from here on the writer never checkpoints.
  auto checkpoint_connection = std::make_unique<Connection>(options_.path.string(), options_.busy_timeout_ms);
  configure(*checkpoint_connection, options_.durability, options_.busy_timeout_ms);
  checkpointer_ =
      std::make_unique<sqlite::Checkpointer>(std::move(checkpoint_connection), options_.checkpoint_interval);
  connection->execute("PRAGMA wal_autocheckpoint=0");
  // A rewound WAL file is cut back to the limit, so its size on disk stays near it too.
  connection->execute("PRAGMA journal_size_limit=" + std::to_string(options_.wal_limit_bytes));
  std::int64_t page_size = 1024;
  {
    auto select = connection->prepare("PRAGMA page_size");
    if (select->step()) page_size = std::max<std::int64_t>(select->column_int(0), 512);
  }
  // The only writer: its cache stays valid across transactions, so hot pages are not re-read.
  // Kept small: SQLite walks the whole cache at almost every commit (a b-tree balance leaves a
  // page key past the end of the file, and the commit's truncation then visits every page), so
  // a 64 MB cache cost the writer more than the misses an 8 MB one makes; those are read from
  // the OS page cache.
  connection->execute("PRAGMA cache_size=-8192");
  sqlite::Writer::Settings writing;
  writing.max_batch = options_.max_batch;
  if (options_.durability == Durability::full) {
    // The commit writes the WAL and returns; the writer's syncing thread syncs it before any
    // write of the batch is acknowledged (sqlite_wal_sync.h).
    connection->execute("PRAGMA synchronous=NORMAL");
    wal_sync_ = std::make_unique<sqlite::WalSync>(options_.path);
    writing.sync = [sync = wal_sync_.get()] { sync->sync(); };
  }
  const auto retention = options_.idempotency_retention.count();
  writing.maintenance = [retention](Connection& writer) {
    const std::int64_t now = now_ms();
    writer.prepare("DELETE FROM sessions WHERE expires_at_ms < ?")->bind(1, now).run();
    writer.prepare("DELETE FROM idempotency_keys WHERE created_at_ms < ?")->bind(1, now - retention).run();
  };
  writing.maintenance_interval = options_.maintenance_interval;
  // Past the limit, the writer first asks the checkpointer for a round at once, and once that
  // is done copies back itself what was committed since (a passive checkpoint: it waits for no
  // reader; a short pause between two batches), so that its next transaction starts on a fully
  // copied WAL and its commit starts the log over. If a reader still holds an old snapshot, a
  // later batch tries again.
  writing.after_batch = [checkpointer = checkpointer_.get(),
                         limit_frames = static_cast<std::int64_t>(options_.wal_limit_bytes) / page_size,
                         asked_after = std::int64_t{-1}](Connection& writer) mutable {
    if (checkpointer->wal_frames() <= limit_frames) return;
    if (asked_after < 0) {
      asked_after = checkpointer->catch_up();
      return;
    }
    if (checkpointer->rounds_finished() <= asked_after) return;  // its round is still running
    asked_after = -1;
    const auto [log_frames, copied_frames] = sqlite::Checkpointer::checkpoint(writer);
    if (log_frames >= 0 && copied_frames == log_frames) checkpointer->note_wal_frames(0);
  };
  writer_ = std::make_unique<sqlite::Writer>(std::move(connection), std::move(writing));
}

SqliteStorage::~SqliteStorage() {
  writer_.reset();
  checkpointer_.reset();
}

// ---- Accounts and sessions ----

std::optional<AccountId> SqliteStorage::find_device_account(const std::string& device_hash) {
  auto reader = lease_reader();
  auto select = reader->prepare("SELECT id FROM accounts WHERE device_hash = ?");
  select->bind_blob(1, device_hash);
  if (!select->step()) return std::nullopt;
  return select->column_int(0);
}

LoginResult SqliteStorage::login_device(const DeviceLogin& asked) {
  // A returning device's account is found on a reader, so that the one writer only adds its
  // session row.
  DeviceLogin login = asked;
  if (login.account == 0) {
    if (const auto found = find_device_account(login.device_hash)) login.account = *found;
  }
  LoginResult result = writer_->write<LoginResult>([&login](Connection& connection) {
    LoginResult result;
    result.account_id = login.account;  // accounts are never deleted: a found one is still there
    if (result.account_id == 0) {
      // Looked up again here: another login may have made the account since the caller looked.
      auto select = connection.prepare("SELECT id FROM accounts WHERE device_hash = ?");
      select->bind_blob(1, login.device_hash);
      if (select->step()) result.account_id = select->column_int(0);
    }
    if (result.account_id == 0) {
      if (!login.create_account) {
        result.refusal = Refusal::account_not_found;
        return result;
      }
      // Ids count up, so the new row lands at the end of the table's b-tree.
      connection.prepare("INSERT INTO accounts (device_hash, created_at_ms) VALUES (?, ?)")
          ->bind_blob(1, login.device_hash)
          .bind(2, login.now_ms)
          .run();
      result.account_id = connection.last_insert_rowid();
      result.newly_created = true;
    }
    // Session ids count up: the row lands at the end of its b-tree, not at a random page.
    connection.prepare("INSERT INTO sessions (secret_hash, account_id, expires_at_ms) VALUES (?, ?, ?)")
        ->bind_blob(1, login.secret_hash)
        .bind(2, result.account_id)
        .bind(3, login.expires_at_ms)
        .run();
    result.session_id = connection.last_insert_rowid();
    return result;
  });
  if (result.refusal == Refusal::none) {
    sessions_.insert(result.session_id, {login.secret_hash, {result.account_id, login.expires_at_ms}});
  }
  return result;
}

std::optional<Session> SqliteStorage::find_session(SessionId id, const std::string& secret_hash) {
  // A cached entry with another secret may be a deleted session whose id was given out again.
  if (auto cached = sessions_.find(id, secret_hash)) return cached;
  SessionCache::Entry entry;
  {
    auto reader = lease_reader();
    auto select = reader->prepare("SELECT secret_hash, account_id, expires_at_ms FROM sessions WHERE id = ?");
    select->bind(1, id);
    if (!select->step()) return std::nullopt;
    entry = {select->column_text(0), {select->column_int(1), select->column_int(2)}};
  }
  if (!same_digest(entry.secret_hash, secret_hash)) return std::nullopt;
  sessions_.insert(id, entry);
  return entry.session;
}

// ---- Reads ----

Inventory SqliteStorage::read_inventory(AccountId account) {
  auto reader = lease_reader();
  ReadTransaction snapshot(*reader);
  Inventory inventory;
  {
    auto select = reader->prepare(
        "SELECT item_id, instance_id, catalog_version FROM items WHERE account_id = ? ORDER BY acquired_seq");
    select->bind(1, account);
    while (select->step())
      inventory.items.push_back({select->column_text(0), select->column_int(1), select->column_text(2)});
  }
  {
    auto select = reader->prepare("SELECT currency, balance FROM balances WHERE account_id = ?");
    select->bind(1, account);
    while (select->step()) inventory.balances.emplace_back(select->column_text(0), select->column_int(1));
  }
  return inventory;
}

std::vector<StatisticValue> SqliteStorage::read_statistics(AccountId account,
                                                           const std::vector<std::string>& names) {
  auto reader = lease_reader();
  auto select = reader->prepare("SELECT name, value FROM statistics WHERE account_id = ? ORDER BY name");
  select->bind(1, account);
  std::map<std::string, std::int32_t> stored;
  while (select->step()) stored[select->column_text(0)] = static_cast<std::int32_t>(select->column_int(1));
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

std::vector<LeaderboardRow> SqliteStorage::read_leaderboard(const std::string& statistic, std::int64_t start,
                                                            int count) {
  if (!options_.cache_leaderboard) return query_leaderboard(statistic, start, count);
  if (auto page = leaderboard_.find(statistic, start, count)) return *page;
  const std::uint64_t version =
      leaderboard_.version();  // before the read: a write during it makes the page old
  auto keys = boards_.page(statistic, start, count);
  if (!keys) {
    load_board(statistic);
    keys = boards_.page(statistic, start, count);
    if (!keys) return query_leaderboard(statistic, start, count);  // forgotten again at once
  }
  std::vector<LeaderboardRow> rows;
  rows.reserve(keys->size());
  if (!keys->empty()) {
    auto reader = lease_reader();
    ReadTransaction snapshot(*reader);
    for (const BoardKey& key : *keys) {
      auto select = reader->prepare("SELECT display_name FROM accounts WHERE id = ?");
      select->bind(1, key.account);
      // As the query's join: an entry without its account is left out (it never happens).
      if (select->step()) rows.push_back({key.account, select->column_optional_text(0), key.value});
    }
  }
  leaderboard_.store(statistic, start, count, version, std::make_shared<const LeaderboardCache::Page>(rows));
  return rows;
}

// The board is read on the writer thread inside a write batch: writes ahead of it in the batch
// are in what it reads and were applied to no board (none was loaded); writes after it are
// applied to it once it is installed, right after the commit, in batch order.
void SqliteStorage::load_board(const std::string& statistic) {
  std::lock_guard loading(board_loading_);
  if (boards_.loaded(statistic)) return;
  auto order = std::make_shared<LeaderboardOrder>();
  writer_->write<bool>(
      [&statistic, order](Connection& connection) {
        std::vector<BoardKey> keys;
        auto select = connection.prepare(
            "SELECT value, reached_seq, account_id FROM statistics WHERE name = ? "
            "ORDER BY value DESC, reached_seq, account_id");
        select->bind(1, statistic);
        while (select->step()) {
          keys.push_back({static_cast<std::int32_t>(select->column_int(0)), select->column_int(1),
                          select->column_int(2)});
        }
        *order = LeaderboardOrder::from_board_order(keys);
        return true;
      },
      [this, &statistic, order](bool&) { boards_.install(statistic, std::move(*order)); });
}

std::vector<LeaderboardRow> SqliteStorage::query_leaderboard(const std::string& statistic, std::int64_t start,
                                                             int count) {
  auto reader = lease_reader();
  auto select = reader->prepare(
      // The page is cut from the board index alone (OFFSET skips index entries, not joined
      // rows); only its own rows look up their names.
      "SELECT s.account_id, a.display_name, s.value FROM "
      "(SELECT account_id, value, reached_seq FROM statistics WHERE name = ? "
      " ORDER BY value DESC, reached_seq, account_id LIMIT ? OFFSET ?) s "
      "JOIN accounts a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_seq, s.account_id");
  select->bind(1, statistic).bind(2, count).bind(3, start);
  std::vector<LeaderboardRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  while (select->step()) {
    rows.push_back({select->column_int(0), select->column_optional_text(1),
                    static_cast<std::int32_t>(select->column_int(2))});
  }
  return rows;
}

std::optional<Profile> SqliteStorage::read_profile(AccountId account) {
  auto reader = lease_reader();
  auto select = reader->prepare("SELECT display_name FROM accounts WHERE id = ?");
  select->bind(1, account);
  if (!select->step()) return std::nullopt;
  return Profile{account, select->column_optional_text(0)};
}

// ---- Commands ----

namespace {

struct CommandRunner {
  Connection& connection;
  AccountId account;
  std::int64_t& next_sequence;
  std::vector<BoardChange>& board_changes;  // what the statistics writes do to the boards

  CommandResult operator()(const BalanceChange& change) const {
    CommandResult result;
    const std::int64_t balance =
        balance_of(connection, account, change.currency, change.initial_balance) + change.delta;
    if (balance < 0 || balance > int32_max) {
      result.refusal = balance < 0 ? Refusal::insufficient_funds : Refusal::balance_overflow;
      result.refused_name = change.currency;
      return result;
    }
    store_balance(connection, account, change.currency, balance);
    result.balance = static_cast<std::int32_t>(balance);
    return result;
  }

  CommandResult operator()(const PurchaseCommand& purchase) const {
    CommandResult result;
    const std::int64_t balance =
        balance_of(connection, account, purchase.currency, purchase.initial_balance) - purchase.price;
    if (balance < 0) {
      result.refusal = Refusal::insufficient_funds;
      result.refused_name = purchase.currency;
      return result;
    }
    store_balance(connection, account, purchase.currency, balance);
    Item item{purchase.item_id, 0, purchase.catalog_version};
    do {
      item.instance_id = random_id();
    } while (
        connection.prepare("SELECT 1 FROM items WHERE instance_id = ?")->bind(1, item.instance_id).step());
    connection
        .prepare(
            "INSERT INTO items (instance_id, account_id, item_id, catalog_version, acquired_seq) VALUES (?, "
            "?, ?, ?, ?)")
        ->bind(1, item.instance_id)
        .bind(2, account)
        .bind(3, item.item_id)
        .bind(4, item.catalog_version)
        .bind(5, next_sequence++)
        .run();
    result.balance = static_cast<std::int32_t>(balance);
    result.items.push_back(std::move(item));
    return result;
  }

  CommandResult operator()(const StatisticsCommand& command) const {
    // Work out every new value first; write only if none of them overflows.
    struct Pending {
      std::int64_t value;
      bool stored;
      bool changed;
      std::int64_t stored_value;
      std::int64_t stored_seq;
    };
    std::map<std::string, Pending> pending;
    for (const auto& update : command.updates) {
      auto found = pending.find(update.name);
      if (found == pending.end()) {
        auto select =
            connection.prepare("SELECT value, reached_seq FROM statistics WHERE account_id = ? AND name = ?");
        select->bind(1, account).bind(2, update.name);
        Pending current{0, false, false, 0, 0};
        if (select->step()) {
          current = {select->column_int(0), true, false, select->column_int(0), select->column_int(1)};
        }
        found = pending.emplace(update.name, current).first;
      }
      Pending& entry = found->second;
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
      if (value != entry.value || (!entry.stored && !entry.changed)) entry.changed = true;
      entry.value = value;
    }
    for (const auto& [name, entry] : pending) {
      if (!entry.changed) continue;
      const std::int64_t sequence = next_sequence++;
      connection
          .prepare(
              "INSERT INTO statistics (account_id, name, value, reached_seq) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value, reached_seq = "
              "excluded.reached_seq "
              "WHERE statistics.value <> excluded.value")
          ->bind(1, account)
          .bind(2, name)
          .bind(3, entry.value)
          .bind(4, sequence)
          .run();
      // As the statement did: a value back where it was stored keeps its place.
      if (entry.stored && entry.value == entry.stored_value) continue;
      BoardChange change{name, std::nullopt, {static_cast<std::int32_t>(entry.value), sequence, account}};
      if (entry.stored)
        change.before = BoardKey{static_cast<std::int32_t>(entry.stored_value), entry.stored_seq, account};
      board_changes.push_back(std::move(change));
    }
    return {};
  }

  // Another account holds the key, or has a name kept from before names were unique (no key
  // of its own: migration 4) that has it.
  bool name_is_taken(const std::string& fold) const {
    {
      auto select = connection.prepare("SELECT 1 FROM accounts WHERE display_name_fold = ? AND id <> ?");
      select->bind(1, fold).bind(2, account);
      if (select->step()) return true;
    }
    auto select = connection.prepare(
        "SELECT display_name FROM accounts INDEXED BY accounts_unkeyed_names "
        "WHERE display_name_fold IS NULL AND display_name IS NOT NULL AND id <> ?");
    select->bind(1, account);
    while (select->step()) {
      if (display_name_fold(select->column_text(0)) == fold) return true;
    }
    return false;
  }

  CommandResult operator()(const DisplayNameCommand& command) const {
    CommandResult result;
    std::optional<std::string> current;
    {
      auto select = connection.prepare("SELECT display_name FROM accounts WHERE id = ?");
      select->bind(1, account);
      if (!select->step()) {
        result.refusal = Refusal::account_not_found;
        return result;
      }
      current = select->column_optional_text(0);
    }
    result.display_name = command.display_name;
    // The name the account has already: nothing to change (also for a name stored before names
    // were unique, which shares its key with an older holder).
    if (current == command.display_name) return result;
    if (name_is_taken(command.fold)) {
      result.refusal = Refusal::display_name_taken;
      result.refused_name = command.display_name;
      result.display_name.clear();
      return result;
    }
    connection.prepare("UPDATE accounts SET display_name = ?, display_name_fold = ? WHERE id = ?")
        ->bind(1, command.display_name)
        .bind(2, command.fold)
        .bind(3, account)
        .run();
    return result;
  }
};

}  // namespace

Applied SqliteStorage::apply(AccountId account, const Command& command, const IdempotencyKey* key,
                             const AnswerRenderer& render) {
  const LeaderboardCache::OutOfDateAfter pages_out_of_date(leaderboard_, command);
  auto board_changes = std::make_shared<std::vector<BoardChange>>();
  return writer_->write<Applied>(
      [&, this](Connection& connection) {
        Applied applied;
        if (key) {
          auto select = connection.prepare(
              "SELECT request_digest, status, body FROM idempotency_keys "
              "WHERE account_id = ? AND route = ? AND idempotency_key = ?");
          select->bind(1, account).bind(2, key->route).bind(3, key->key);
          if (select->step()) {
            if (select->column_text(0) != key->request_digest) {
              applied.kind = Applied::Kind::key_reused;
              return applied;
            }
            applied.kind = Applied::Kind::replayed;
            applied.answer = {static_cast<int>(select->column_int(1)), select->column_text(2)};
            return applied;
          }
        }
        applied.result =
            std::visit(CommandRunner{connection, account, next_sequence_, *board_changes}, command);
        if (key) {
          const StoredAnswer answer = render(applied.result);
          connection
              .prepare(
                  "INSERT INTO idempotency_keys (account_id, route, idempotency_key, request_digest, status, "
                  "body, "
                  "created_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?)")
              ->bind(1, account)
              .bind(2, key->route)
              .bind(3, key->key)
              .bind_blob(4, key->request_digest)
              .bind(5, answer.status)
              .bind(6, answer.body)
              .bind(7, now_ms())
              .run();
        }
        return applied;
      },
      [this, board_changes](Applied&) { apply_board_changes(*board_changes); });
}

void SqliteStorage::apply_board_changes(const std::vector<BoardChange>& changes) {
  if (changes.empty()) return;
  try {
    boards_.apply(changes);
  } catch (const std::exception&) {
    // Out of memory in the middle: the boards may be wrong now, so read them again.
    boards_.clear();
  }
}

}  // namespace ducktrail::server
