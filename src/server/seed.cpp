// Seeding in large transactions with synchronous=OFF: a test database is rebuilt, not trusted.
// A PostgreSQL database is seeded by COPY of the accounts, then balances and statistics made
// from them in SQL.
#include "server/seed.h"

#include <random>

#include "server/crypto.h"
#include "server/database_lock.h"
#include "server/device_secret.h"
#include "server/display_name_rules.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"
#include "server/pg_storage.h"
#include "server/secret_file.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_schema.h"

namespace ducktrail::server {

namespace {

void seed_postgres(const ServerOptions& options, const TitleConfig& config, std::size_t count) {
  // A database URL names no folder to put a secret beside, so there is no default path here as
  // there is for SQLite.
  if (options.secret.empty() && options.secret_path.empty())
    throw std::runtime_error("a PostgreSQL database needs --secret-file or DUCKTRAIL_DEVICE_SECRET");
  PostgresOptions storage_options;
  storage_options.url = options.database_path.string();
  storage_options.pool_size = 1;
  std::string secret;
  {
    // Lives only for this block: its constructor brings the schema up to date, and it then serves
    // as the fingerprint store that the secret is settled against. The bulk load below uses a
    // connection of its own.
    PostgresStorage storage(storage_options);  // migrates
    secret = settle_device_secret(storage_options.url, {options.secret, options.secret_path}, storage);
  }
  postgres::Connection connection(storage_options.url, 10);
  // COMMIT then returns without waiting for the log to reach the disk; a crash right after may
  // lose the seeded rows but leaves the database consistent.
  connection.execute("SET synchronous_commit = off");
  connection.execute("BEGIN");
  // Keeps other writers out of accounts until COMMIT while plain reads go on. Without it, an
  // account added meanwhile could get an id above last_id and be given balances and statistics by
  // the inserts below.
  connection.execute("LOCK TABLE accounts IN EXCLUSIVE MODE");
  // The two numbers differ once ids have gaps. With 100 accounts and a highest id of 120, new
  // names start at "Player 100", while the new rows are those with an id above 120.
  postgres::Result before =
      connection.run({"seed_count", "SELECT COUNT(*), COALESCE(MAX(id), 0) FROM accounts"});
  const std::int64_t first = before.integer(0, 0);
  const std::int64_t last_id = before.integer(0, 1);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::string rows;
  // All rows are built in memory before they are sent, so memory grows with count: a million
  // players reserve 128 MB.
  rows.reserve(count * 128);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t n = first + static_cast<std::int64_t>(i);
    const std::string name = "Player " + std::to_string(n);
    rows += postgres::bytea_literal(hmac_sha256(secret, "seed-device-" + std::to_string(n)));
    // COPY's text format separates columns by tabs and ends a row at a newline. The order must
    // match the column list given to copy_in.
    rows += '\t' + name + '\t' + display_name_fold(name) + '\t' + std::to_string(now) + '\n';
  }
  connection.copy_in("COPY accounts (device_hash, display_name, display_name_fold, created_at_ms) FROM STDIN",
                     rows);
  // One statement per currency covers every new account; the id filter leaves the balances of
  // earlier accounts alone.
  for (const auto& [currency, initial] : config.currencies) {
    connection.run({"seed_balances",
                    "INSERT INTO balances (account_id, currency, balance) "
                    "SELECT id, $1, $2 FROM accounts WHERE id > $3"},
                   {currency, initial, last_id});
  }
  // random() is below 1, so the values run from 0 to 5000, as in the SQLite branch. It is
  // evaluated anew for each row, and nextval gives each row its own reached_seq.
  for (const auto& [name, combine] : config.statistics) {
    connection.run({"seed_statistics",
                    "INSERT INTO statistics (account_id, name, value, reached_seq) "
                    "SELECT id, $1, floor(random() * 5001)::bigint, nextval('board_seq') "
                    "FROM accounts WHERE id > $2 ORDER BY id"},
                   {name, last_id});
  }
  connection.execute("COMMIT");
  // Gives the query planner figures that match the tables after the bulk load, without waiting for
  // autovacuum.
  connection.execute("ANALYZE");
}

}  // namespace

std::string seed_players(const ServerOptions& options, std::size_t count) {
  try {
    // database_path holds either a file path or a PostgreSQL URL, and its form picks the branch.
    // In both, a title config already in `options` wins over the one at title_config_path.
    if (postgres::is_postgres_url(options.database_path.string())) {
      seed_postgres(
          options,
          options.title_config ? *options.title_config : load_title_config(options.title_config_path), count);
      return {};
    }
    const TitleConfig config =
        options.title_config ? *options.title_config : load_title_config(options.title_config_path);
    // Taken before the database is opened and held until the seeding ends.
    const DatabaseLock lock(options.database_path);  // never beside a running server
    sqlite::Connection connection(options.database_path.string(), 5000);
    // Has to come before WAL mode and the first table: SQLite cannot change the page size of a
    // database in WAL mode.
    connection.execute("PRAGMA page_size=1024");  // as the server creates it
    sqlite::use_wal(connection, 5000);
    connection.execute("PRAGMA synchronous=OFF");
    sqlite::migrate(connection);
    const std::string secret = settle_device_secret(
        options.database_path,
        {options.secret,
         options.secret_path.empty() ? default_secret_path(options.database_path) : options.secret_path});

    std::int64_t first = 0;
    std::int64_t sequence = 0;
    {
      // Scalar subqueries yield exactly one row even on empty tables, where MAX is null and
      // COALESCE makes it 0.
      auto select = connection.prepare(
          "SELECT (SELECT COUNT(*) FROM accounts), COALESCE((SELECT MAX(reached_seq) FROM statistics), 0)");
      if (select->step()) first = select->column_int(0), sequence = select->column_int(1);
    }
    // Seeding from the account count makes a run repeatable from the same starting count, while a
    // second run on the grown database draws from a different seed.
    std::mt19937_64 random(static_cast<std::uint64_t>(first) + 12345);
    std::uniform_int_distribution<int> values(0, 5000);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    connection.execute("BEGIN");
    for (std::size_t i = 0; i < count; ++i) {
      // Continues the numbering: with 1000 accounts present, the first new device id is
      // "seed-device-1000", so a second run does not repeat those of the first.
      const std::int64_t n = first + static_cast<std::int64_t>(i);
      const std::string name = "Player " + std::to_string(n);
      connection
          .prepare(
              "INSERT INTO accounts (device_hash, display_name, display_name_fold, created_at_ms) VALUES (?, "
              "?, "
              "?, ?)")
          ->bind_blob(1, hmac_sha256(secret, "seed-device-" + std::to_string(n)))
          .bind(2, name)
          .bind(3, display_name_fold(name))
          .bind(4, now)
          .run();
      // Read before the inserts below, which go through the same connection and can replace the
      // last row id.
      const std::int64_t account = connection.last_insert_rowid();
      for (const auto& [currency, initial] : config.currencies) {
        connection.prepare("INSERT INTO balances (account_id, currency, balance) VALUES (?, ?, ?)")
            ->bind(1, account)
            .bind(2, currency)
            .bind(3, initial)
            .run();
      }
      // Counts on from the highest reached_seq found at the start, so each new row gets a number
      // of its own above the existing ones.
      for (const auto& [name, combine] : config.statistics) {
        connection
            .prepare("INSERT INTO statistics (account_id, name, value, reached_seq) VALUES (?, ?, ?, ?)")
            ->bind(1, account)
            .bind(2, name)
            .bind(3, values(random))
            .bind(4, ++sequence)
            .run();
      }
      // Commits after every 50,000 accounts (i = 49,999, then 99,999), which bounds the size of a
      // transaction. A later error leaves the finished batches in place. When count is an exact
      // multiple, the COMMIT after the loop closes an empty transaction.
      if (i % 50000 == 49999) {
        connection.execute("COMMIT");
        connection.execute("BEGIN");
      }
    }
    connection.execute("COMMIT");
    // Copies the log's pages into the main database file and cuts the log to zero length.
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    return {};
  } catch (const std::exception& error) {
    // Failures from either branch end here as text, so the caller has only to test for an empty
    // string.
    return error.what();
  }
}

}  // namespace ducktrail::server
