// Schema migrations. Never edit a migration that has shipped: add the next one.
//
// Leaderboard order lives in the index statistics_board: value descending, then reached_seq
// (the writer's sequence number of the update that first gave the row its current value; an
// update that leaves the value unchanged keeps it), then account id. A page is a range scan of
// that index, so the top 20 costs the same at a million players as at a hundred. (The server
// serves pages from an in-memory copy of that order, leaderboard_boards.h; the index loads it.)
#include "server/sqlite_schema.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "server/display_name_rules.h"

namespace ducktrail::server::sqlite {
namespace {

// Gives every stored display name its uniqueness key, oldest account first; a later account
// whose name has the key of an earlier one keeps its name but no key (NULL, which the UNIQUE
// index allows any number of times), so the migration never fails on names stored before they
// had to be unique. Those few unkeyed names have an index of their own: a name change checks
// them too, so nobody else takes such a name while its holder keeps it.
void fill_display_name_folds(Connection& connection) {
  std::vector<std::pair<std::int64_t, std::string>> named;
  {
    auto select = connection.prepare(
        "SELECT id, display_name FROM accounts WHERE display_name IS NOT NULL ORDER BY id");
    while (select->step()) named.emplace_back(select->column_int(0), select->column_text(1));
  }
  std::unordered_set<std::string> taken;
  for (const auto& [id, name] : named) {
    std::string fold = display_name_fold(name);
    if (fold.empty() || !taken.insert(fold).second) continue;
    connection.prepare("UPDATE accounts SET display_name_fold = ? WHERE id = ?")
        ->bind(1, fold)
        .bind(2, id)
        .run();
  }
  connection.execute(
      "CREATE UNIQUE INDEX accounts_by_name_fold ON accounts (display_name_fold);"
      "CREATE INDEX accounts_unkeyed_names ON accounts (display_name) "
      "WHERE display_name_fold IS NULL AND display_name IS NOT NULL");
}

struct Migration {
  Migration(const char* sql, void (*then)(Connection&) = nullptr) : sql(sql), then(then) {}
  std::string sql;
  void (*then)(Connection&);  // a step SQL cannot do, in the same transaction
};

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      // 1: accounts, sessions, wallet, inventory, statistics, idempotency records.
      R"sql(
        CREATE TABLE accounts (
          id INTEGER PRIMARY KEY,
          device_hash BLOB NOT NULL UNIQUE,
          display_name TEXT,
          created_at_ms INTEGER NOT NULL
        );
        CREATE TABLE sessions (
          ticket_hash BLOB PRIMARY KEY,
          account_id INTEGER NOT NULL,
          expires_at_ms INTEGER NOT NULL
        );
        CREATE INDEX sessions_by_expiry ON sessions (expires_at_ms);
        CREATE TABLE balances (
          account_id INTEGER NOT NULL,
          currency TEXT NOT NULL,
          balance INTEGER NOT NULL,
          PRIMARY KEY (account_id, currency)
        );
        CREATE TABLE items (
          instance_id INTEGER PRIMARY KEY,
          account_id INTEGER NOT NULL,
          item_id TEXT NOT NULL,
          catalog_version TEXT NOT NULL,
          acquired_seq INTEGER NOT NULL
        );
        CREATE INDEX items_by_account ON items (account_id, acquired_seq);
        CREATE TABLE statistics (
          account_id INTEGER NOT NULL,
          name TEXT NOT NULL,
          value INTEGER NOT NULL,
          reached_seq INTEGER NOT NULL,
          PRIMARY KEY (account_id, name)
        );
        CREATE INDEX statistics_board ON statistics (name, value DESC, reached_seq, account_id);
        CREATE TABLE idempotency_keys (
          account_id INTEGER NOT NULL,
          route TEXT NOT NULL,
          idempotency_key TEXT NOT NULL,
          request_digest BLOB NOT NULL,
          status INTEGER NOT NULL,
          body TEXT NOT NULL,
          created_at_ms INTEGER NOT NULL,
          PRIMARY KEY (account_id, route, idempotency_key)
        );
        CREATE INDEX idempotency_keys_by_age ON idempotency_keys (created_at_ms);
      )sql",
      // 2: sessions found by a counting id that leads the ticket (the digest of the ticket's
      // secret is checked against the row), so a login appends to the sessions b-tree instead
      // of writing a random page of a digest index. Tickets of the old form cannot be mapped
      // to the new one: their holders log in again. Idempotency records keyed by their primary
      // key alone (WITHOUT ROWID): one b-tree less to write per keyed call.
      R"sql(
        DROP TABLE sessions;
        CREATE TABLE sessions (
          id INTEGER PRIMARY KEY,
          secret_hash BLOB NOT NULL,
          account_id INTEGER NOT NULL,
          expires_at_ms INTEGER NOT NULL
        );
        CREATE INDEX sessions_by_expiry ON sessions (expires_at_ms);
        CREATE TABLE idempotency_records (
          account_id INTEGER NOT NULL,
          route TEXT NOT NULL,
          idempotency_key TEXT NOT NULL,
          request_digest BLOB NOT NULL,
          status INTEGER NOT NULL,
          body TEXT NOT NULL,
          created_at_ms INTEGER NOT NULL,
          PRIMARY KEY (account_id, route, idempotency_key)
        ) WITHOUT ROWID;
        INSERT INTO idempotency_records SELECT account_id, route, idempotency_key, request_digest, status, body,
          created_at_ms FROM idempotency_keys;
        DROP TABLE idempotency_keys;
        ALTER TABLE idempotency_records RENAME TO idempotency_keys;
        CREATE INDEX idempotency_keys_by_age ON idempotency_keys (created_at_ms);
      )sql",
      // 3: facts about the database itself; the first is the fingerprint of the device secret it
      // belongs to (device_secret.h), written at the first start that runs this.
      R"sql(
        CREATE TABLE server_meta (
          key TEXT PRIMARY KEY,
          value BLOB NOT NULL
        ) WITHOUT ROWID;
      )sql",
      // 4: display names unique per title, compared by their key (display_name_rules.h).
      {R"sql(
        ALTER TABLE accounts ADD COLUMN display_name_fold TEXT;
      )sql",
       fill_display_name_folds},
  };
  return list;
}

std::int64_t now_ms_sql(Connection& connection) {
  auto select = connection.prepare("SELECT CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
  return select->step() ? select->column_int(0) : 0;
}

}  // namespace

void use_wal(Connection& connection, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    try {
      connection.execute("PRAGMA journal_mode=WAL");
      return;
    } catch (const StorageFailure& failure) {
      const bool busy = std::string(failure.what()).find("database is locked") != std::string::npos;
      if (!busy || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int migrate(Connection& connection, int up_to) {
  const auto& list = migrations();
  const int newest = static_cast<int>(list.size());
  const int target = up_to > 0 ? std::min(up_to, newest) : newest;
  // Each step reads the version and runs the next migration inside one exclusive transaction, so
  // two processes opening a database at once never both run a migration: the second waits (busy
  // timeout), then finds it applied.
  while (true) {
    connection.execute("BEGIN EXCLUSIVE");
    try {
      connection.execute(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at_ms INTEGER "
          "NOT NULL)");
      int current = 0;
      {
        auto statement = connection.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        if (statement->step()) current = static_cast<int>(statement->column_int(0));
      }
      if (current > newest) {
        throw StorageFailure("database schema version " + std::to_string(current) +
                             " is newer than this server (" + std::to_string(newest) + ")");
      }
      if (current >= target) {
        connection.execute("COMMIT");
        return current;
      }
      const int version = current + 1;
      const Migration& migration = list[static_cast<std::size_t>(version - 1)];
      connection.execute(migration.sql);
      if (migration.then) migration.then(connection);
      connection.prepare("INSERT INTO schema_migrations (version, applied_at_ms) VALUES (?, ?)")
          ->bind(1, version)
          .bind(2, now_ms_sql(connection))
          .run();
      connection.execute("COMMIT");
    } catch (...) {
      try {
        connection.execute("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  }
}

}  // namespace ducktrail::server::sqlite
