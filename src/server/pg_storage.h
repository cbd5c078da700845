// Storage on a PostgreSQL database shared by any number of server instances. Every call leases
// a connection from the pool (pg_pool.h) and runs as one transaction, or as one statement where
// a single statement does the whole job atomically; a transaction that meets a serialization
// failure, a deadlock or a key another instance took at the same moment runs again, a bounded
// number of times. Nothing a player wrote is cached: inventory, statistics and profile are read
// from the database each time, so another instance's acknowledged write is seen at once.
// Sessions and a device's account never change once written, so they are cached. Leaderboard pages are
// cached for a short lifetime only (other instances' writes show within it; this instance's
// own writes at once); the asker's own row on a page is checked against the database, so a
// player sees their own write made through any instance at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/device_secret.h"
#include "server/leaderboard_cache.h"
#include "server/pg_pool.h"
#include "server/session_cache.h"
#include "server/storage.h"

namespace ducktrail::server {

struct PostgresOptions {
  std::string url;             // postgres://user@host:port/name or postgresql://...
  std::size_t pool_size = 16;  // connections of this instance
  int connect_timeout_seconds = 3;
  int max_attempts = 10;  // runs of a transaction that keeps meeting conflicts
  std::chrono::milliseconds leaderboard_lifetime{500};
  std::chrono::milliseconds health_interval{500};
  std::chrono::milliseconds maintenance_interval{60'000};
  std::chrono::milliseconds idempotency_retention{24 * 3600 * 1000};
  std::size_t session_cache_entries = SessionCache::default_capacity;
};

class PostgresStorage final : public Storage, public FingerprintStore {
 public:
  // Connects, and applies pending migrations under the migration lock; throws StorageFailure.
  explicit PostgresStorage(const PostgresOptions& options);
  ~PostgresStorage() override;

  std::optional<AccountId> find_device_account(const std::string& device_hash) override;
  LoginResult login_device(const DeviceLogin& login) override;
  std::optional<LoginResult> login_known_device(const DeviceLogin& login) override;
  std::optional<Session> find_session(SessionId id, const std::string& secret_hash) override;
  Inventory read_inventory(AccountId account) override;
  std::vector<StatisticValue> read_statistics(AccountId account,
                                              const std::vector<std::string>& names) override;
  std::vector<LeaderboardRow> read_leaderboard(const std::string& statistic, std::int64_t start,
                                               int count) override;
  std::vector<LeaderboardRow> read_leaderboard_for(AccountId asking, const std::string& statistic,
                                                   std::int64_t start, int count) override;
  std::optional<Profile> read_profile(AccountId account) override;
  Applied apply(AccountId account, const Command& command, const IdempotencyKey* key,
                const AnswerRenderer& render) override;
  bool reachable() override { return reachable_.load(std::memory_order_relaxed); }

  // FingerprintStore: the device secret's fingerprint in server_meta.
  std::optional<std::string> fingerprint() override;
  bool has_accounts() override;
  std::string record(const std::string& fingerprint) override;

  int schema_version() const { return schema_version_; }

 private:
  // Runs `body` in a transaction, again after a retryable failure; returns what it returns.
  template <typename Body>
  auto transaction(Body&& body) -> decltype(body(std::declval<postgres::Connection&>()));
  // One statement on its own; `repeatable` when sending it twice does no harm (reads), so that
  // it is sent again once on a connection found dead.
  template <typename Body>
  auto statement(Body&& body, bool repeatable = true)
      -> decltype(body(std::declval<postgres::Connection&>()));
  Applied apply_once(postgres::Connection& connection, AccountId account, const Command& command,
                     const IdempotencyKey* key, const AnswerRenderer& render);
  // The page as last read, while its lifetime lasts and no write of this instance changed it.
  std::shared_ptr<const LeaderboardCache::Page> cached_leaderboard_page(const std::string& statistic,
                                                                        std::int64_t start, int count);
  // The page read from the database now, and kept for the next readers.
  std::shared_ptr<const LeaderboardCache::Page> fresh_leaderboard_page(const std::string& statistic,
                                                                       std::int64_t start, int count);
  void watch();  // the health and maintenance thread
  void remember_device(const std::string& device_hash, AccountId account);
  std::optional<AccountId> remembered_device(const std::string& device_hash);

  PostgresOptions options_;
  postgres::Pool pool_;
  int schema_version_ = 0;
  SessionCache sessions_;
  static constexpr std::size_t max_remembered_devices = 1 << 20;
  std::mutex devices_mutex_;
  std::unordered_map<std::string, AccountId> devices_;  // device hash -> its account, once found
  LeaderboardCache leaderboard_;
  std::atomic<std::int64_t> leaderboard_epoch_ms_{0};
  std::atomic<bool> reachable_{true};
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace ducktrail::server
