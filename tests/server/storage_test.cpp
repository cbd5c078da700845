// The SQLite storage below the HTTP layer: the group-commit writer keeps each write all or
// nothing inside a shared batch, and migrations bring an old database forward keeping its data.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "server/sqlite_schema.h"
#include "server/sqlite_storage.h"
#include "server/sqlite_writer.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// Opens a connection of its own, so it sees only what has been committed to the file. The first
// column of each row comes back as an integer, in the order the query gives.
std::vector<std::int64_t> column_values(const std::filesystem::path& path, const char* sql) {
  sqlite::Connection connection(path.string(), 1000);
  auto select = connection.prepare(sql);
  std::vector<std::int64_t> values;
  while (select->step()) values.push_back(select->column_int(0));
  return values;
}

// Each job inserts two rows, x and x * 10, so a write undone by half would show. Job 3 throws
// after both inserts, in the same batch as jobs 2 and 4.
TEST(GroupCommit, FailingWriteRollsBackAloneInsideItsBatch) {
  TemporaryFolder dir;
  const auto path = dir.path() / "writer.db";
  {
    // WAL mode is stored in the database file, so the writer's own connection below finds both it
    // and the table.
    sqlite::Connection setup(path.string(), 1000);
    setup.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x INTEGER NOT NULL)");
  }
  // Indexed by job number; no job 0 exists, so slot 0 stays "" and is expected that way below.
  std::vector<std::string> outcomes(5);
  // Both callbacks take this lock. The final check reads without it, which is fine because the
  // writer has been destroyed by then.
  std::mutex mutex;
  auto job = [&](int x, bool fails, std::promise<void>* started, std::shared_future<void> proceed) {
    // The work captures by copy because it runs after this factory has returned. The callbacks
    // refer to `outcomes` and `mutex`, which therefore must outlive the writer, but copy the
    // parameter x.
    return sqlite::Writer::Job{[=](sqlite::Connection& connection) {
                                 if (started) started->set_value();
                                 // A default-constructed shared_future has no state and may not be
                                 // waited on; jobs 2 to 4 pass one and go straight to their
                                 // inserts.
                                 if (proceed.valid()) proceed.wait();
                                 connection.prepare("INSERT INTO t (x) VALUES (?)")->bind(1, x).run();
                                 connection.prepare("INSERT INTO t (x) VALUES (?)")->bind(1, x * 10).run();
                                 // Thrown only after both inserts, so that there is something to
                                 // roll back.
                                 if (fails) throw StorageFailure("refused after writing");
                               },
                               [&, x] {
                                 std::lock_guard lock(mutex);
                                 outcomes[static_cast<std::size_t>(x)] = "acknowledged";
                               },
                               [&, x](std::exception_ptr) {
                                 std::lock_guard lock(mutex);
                                 outcomes[static_cast<std::size_t>(x)] = "failed";
                               }};
  };
  {
    sqlite::Writer::Settings settings;
    settings.maintenance_interval = std::chrono::hours(1);
    sqlite::Writer writer(std::make_unique<sqlite::Connection>(path.string(), 1000), std::move(settings));
    // Job 1 holds the writer until jobs 2 to 4 wait in its queue, so they share the next batch.
    std::promise<void> first_started;
    std::promise<void> release;
    writer.submit(job(1, false, &first_started, release.get_future().share()));
    // Without this wait the writer could still be idle when jobs 2 to 4 arrive and take job 1 into
    // their batch.
    first_started.get_future().wait();
    writer.submit(job(2, false, nullptr, {}));
    writer.submit(job(3, true, nullptr, {}));
    writer.submit(job(4, false, nullptr, {}));
    release.set_value();
  }  // the destructor finishes the queue
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"", "acknowledged", "acknowledged", "failed", "acknowledged"}));
  // Jobs 1, 2 and 4 leave x and x * 10 each; 3 and 30 are missing, while the rows written before
  // and after them in the batch remain.
  EXPECT_EQ(column_values(path, "SELECT x FROM t ORDER BY x"),
            (std::vector<std::int64_t>{1, 2, 4, 10, 20, 40}));
}

// The blocks work on one file in turn, and each closes its connection or storage before the next
// one opens the file.
TEST(Migrations, OldDatabaseKeepsItsPlayersAndNewerOneIsRefused) {
  TemporaryFolder dir;
  const auto path = dir.path() / "old.db";
  {
    // A database as the first schema left it, with one player who has a bit of everything.
    sqlite::Connection old(path.string(), 1000);
    old.execute("PRAGMA journal_mode=WAL");
    ASSERT_EQ(sqlite::migrate(old, 1), 1);
    // The idempotency row names no columns, so it relies on the column order of schema 1. Its key
    // 'k1' and digest x'03' are what the replay further down must match.
    old.execute(R"sql(
      INSERT INTO accounts (id, device_hash, display_name, created_at_ms) VALUES (77, x'01', 'Old Duck', 0);
      INSERT INTO balances (account_id, currency, balance) VALUES (77, 'CO', 350);
      INSERT INTO items (instance_id, account_id, item_id, catalog_version, acquired_seq) VALUES (5, 77, 'duck3', '1', 1);
      INSERT INTO statistics (account_id, name, value, reached_seq) VALUES (77, 'ducks', 12, 2);
      INSERT INTO sessions (ticket_hash, account_id, expires_at_ms) VALUES (x'02', 77, 9999999999999);
      INSERT INTO idempotency_keys VALUES (77, 'currency_add', 'k1', x'03', 200, '{}', 0);
    )sql");
  }
  {
    SqliteOptions options;
    options.path = path;
    SqliteStorage storage(options);
    // Opening the storage ran migrations 2 to 4. A new migration changes this number, the one
    // after reopening and the version list below.
    EXPECT_EQ(storage.schema_version(), 4);
    const Inventory inventory = storage.read_inventory(77);
    ASSERT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(inventory.items[0].item_id, "duck3");
    EXPECT_EQ(inventory.balances, (std::vector<std::pair<std::string, std::int64_t>>{{"CO", 350}}));
    const auto statistics = storage.read_statistics(77, {"ducks"});
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].value, 12);
    EXPECT_EQ(storage.read_profile(77)->display_name, "Old Duck");
    // The stored answer of a keyed call still replays.
    IdempotencyKey key{"currency_add", "k1", "\x03"};
    // Route, key and digest must equal the inserted row: another digest would give key_reused, and
    // another route or key would count as a fresh call.
    const Applied replay = storage.apply(77, BalanceChange{"CO", 1, 0}, &key,
                                         [](const CommandResult&) { return StoredAnswer{}; });
    EXPECT_EQ(replay.kind, Applied::Kind::replayed);
  }
  {
    // Opening again runs nothing new.
    SqliteOptions options;
    options.path = path;
    // The temporary storage is destroyed at the end of this statement, so the file is closed again
    // before the versions are read.
    EXPECT_EQ(SqliteStorage(options).schema_version(), 4);
    EXPECT_EQ(column_values(path, "SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::int64_t>{1, 2, 3, 4}));
  }
  {
    sqlite::Connection newer(path.string(), 1000);
    newer.execute("INSERT INTO schema_migrations (version, applied_at_ms) VALUES (99, 0)");
  }
  SqliteOptions options;
  options.path = path;
  try {
    SqliteStorage storage(options);
    ADD_FAILURE() << "a database of schema 99 was opened";
  } catch (const StorageFailure& failure) {
    // The message has to name the version found in the file.
    EXPECT_NE(std::string(failure.what()).find("99"), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace ducktrail::server::testing

namespace ducktrail::server::testing {
namespace {

// The largest size the WAL file reaches while 8 threads write and 4 read for a while.
std::uintmax_t largest_wal_under_load(const std::filesystem::path& path, std::uintmax_t wal_limit) {
  SqliteOptions options;
  options.path = path;
  options.durability = Durability::normal;
  options.wal_limit_bytes = wal_limit;
  options.checkpoint_interval = std::chrono::milliseconds(5);  // the WAL's size is known this often
  SqliteStorage storage(options);
  std::atomic<bool> done{false};
  std::atomic<std::uintmax_t> largest{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const AnswerRenderer render = [](const CommandResult&) { return StoredAnswer{}; };
      // 104729 shares no factor with 5000, so the 5000 rounds take each thread through every id
      // from 1 to 5000 exactly once. For example, t = 1 and i = 1 give 112648 % 5000 + 1 = 2649.
      for (int i = 0; i < 5000; ++i)
        storage.apply(1 + (t * 7919 + i * 104729) % 5000, BalanceChange{"CO", 1, 0}, nullptr, render);
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      // Reads go on for as long as the writers do, because an open read snapshot can keep SQLite
      // from starting the WAL over from its beginning.
      for (int i = 0; !done; ++i) storage.read_inventory(1 + (r + i) % 5000);
    });
  }
  std::thread watcher([&] {
    while (!done) {
      std::error_code error;
      // The error_code overload does not throw when the WAL file is not there yet; an exception
      // leaving this thread would end the whole test program.
      const auto size = std::filesystem::file_size(path.string() + "-wal", error);
      // Comparing and then storing needs no atomic exchange, since only this thread writes
      // `largest`.
      if (!error && size > largest) largest = size;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (auto& thread : threads) thread.join();
  // Set only after the writers are joined, so the load is complete, and before joining the readers
  // and the watcher, which loop until they see it.
  done = true;
  for (auto& reader : readers) reader.join();
  watcher.join();
  return largest;
}

TEST(Wal, StaysBoundedUnderSteadyWrites) {
  TemporaryFolder dir;
  const std::uintmax_t limit = 256 * 1024;
  const std::uintmax_t largest = largest_wal_under_load(dir.path() / "busy.db", limit);
  // The limit may be overshot while readers and writers are busy, so the bound is 32 times 256
  // KiB, which is 8 MiB.
  EXPECT_LT(largest, 32 * limit) << "the WAL grew to " << largest << " bytes";
}

}  // namespace
}  // namespace ducktrail::server::testing
