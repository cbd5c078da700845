// Storage on one SQLite database file in WAL mode: writes go through the group-commit writer
// (sqlite_writer.h), reads run on a pool of read-only connections of their own, so readers
// never wait for the writer and the writer never waits for readers. Sessions and leaderboard
// pages are also kept in memory (session_cache.h, leaderboard_cache.h): this process is the
// database's only writer (the database lock sees to that), so it knows when a page goes out of
// date.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/database_lock.h"
#include "server/leaderboard_boards.h"
#include "server/leaderboard_cache.h"
#include "server/session_cache.h"
#include "server/sqlite_checkpointer.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_wal_sync.h"
#include "server/sqlite_writer.h"
#include "server/storage.h"

namespace ducktrail::server {

enum class Durability {
  full,    // synchronous=FULL: an acknowledged write survives a power loss
  normal,  // synchronous=NORMAL: survives a crash of the process, may lose the last commits on power loss
};

struct SqliteOptions {
  std::filesystem::path path;
  Durability durability = Durability::full;
  int busy_timeout_ms = 5000;
  std::size_t max_batch = 512;  // writes per commit at most
  std::chrono::milliseconds maintenance_interval{60'000};
  std::chrono::milliseconds checkpoint_interval{100};
  // Past this size the writer copies back what is left of the WAL between batches so that the
  // log can start over: a pause of one short checkpoint (a few syncs) per this many bytes
  // written, so not too small. Once the writes stop, the checkpointer truncates the file to
  // nothing, so the size only bounds the WAL during a burst.
  std::uintmax_t wal_limit_bytes = std::uintmax_t{256} << 20;
  // Leaderboards from memory: each statistic's order (leaderboard_boards.h) and the pages
  // read near the top (leaderboard_cache.h). Off only to measure the query itself.
  bool cache_leaderboard = true;
  std::size_t session_cache_entries = SessionCache::default_capacity;  // 0: sessions always read
  std::size_t max_readers = 0;  // reading connections; 0: as many as there are worker threads wanting one
  std::chrono::milliseconds idempotency_retention{24 * 3600 * 1000};
};

class SqliteStorage final : public Storage {
 public:
  // Locks the database for this process (database_lock.h), opens or creates it and runs pending
  // migrations; throws StorageFailure.
  explicit SqliteStorage(const SqliteOptions& options);
  ~SqliteStorage() override;

  std::optional<AccountId> find_device_account(const std::string& device_hash) override;
  LoginResult login_device(const DeviceLogin& login) override;
  std::optional<Session> find_session(SessionId id, const std::string& secret_hash) override;
  Inventory read_inventory(AccountId account) override;
  std::vector<StatisticValue> read_statistics(AccountId account,
                                              const std::vector<std::string>& names) override;
  std::vector<LeaderboardRow> read_leaderboard(const std::string& statistic, std::int64_t start,
                                               int count) override;
  std::optional<Profile> read_profile(AccountId account) override;
  Applied apply(AccountId account, const Command& command, const IdempotencyKey* key,
                const AnswerRenderer& render) override;

  int schema_version() const { return schema_version_; }

 private:
  class ReaderLease;
  ReaderLease lease_reader();
  void release_reader(std::unique_ptr<sqlite::Connection> connection);
  std::unique_ptr<sqlite::Connection> open_reader() const;
  void load_board(const std::string& statistic);
  void apply_board_changes(const std::vector<BoardChange>& changes);  // writer thread
  // The page straight from the board index, OFFSET and all: the path with the caches off.
  std::vector<LeaderboardRow> query_leaderboard(const std::string& statistic, std::int64_t start, int count);

  DatabaseLock lock_;  // first taken, last released
  SqliteOptions options_;
  int schema_version_ = 0;
  std::int64_t next_sequence_ = 1;  // owned by the writer thread once started
  std::size_t max_readers_;
  std::mutex readers_mutex_;
  std::condition_variable readers_available_;
  std::size_t open_readers_ = 0;
  std::vector<std::unique_ptr<sqlite::Connection>> idle_readers_;
  std::unique_ptr<sqlite::Checkpointer> checkpointer_;  // declared before the writer: stops after it
  SessionCache sessions_;
  LeaderboardCache leaderboard_;
  LeaderboardBoards boards_;
  std::mutex board_loading_;                   // one board load at a time
  std::unique_ptr<sqlite::WalSync> wal_sync_;  // before the writer: its syncing thread uses it
  std::unique_ptr<sqlite::Writer> writer_;
};

}  // namespace ducktrail::server
