// The writer with a syncing thread: a write is acknowledged only after a sync that began once
// it was committed, writes that arrive while a sync runs share the next commit, a failed sync
// fails its writes and every later one, and a burst of writes leaves no large WAL behind.
#include "server/sqlite_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "server/sqlite_storage.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// A table to write to, a reader that sees what is committed, and a sync step that can be held.
class SyncedWriter {
 public:
  explicit SyncedWriter(std::size_t max_batch) {
    {
      sqlite::Connection setup(path().string(), 1000);
      setup.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x INTEGER NOT NULL)");
    }
    reader_ = std::make_unique<sqlite::Connection>(path().string(), 1000);
    sqlite::Writer::Settings settings;
    settings.max_batch = max_batch;
    settings.maintenance_interval = std::chrono::hours(1);
    settings.sync = [this] { sync(); };
    writer_ = std::make_unique<sqlite::Writer>(std::make_unique<sqlite::Connection>(path().string(), 1000),
                                               std::move(settings));
  }
  ~SyncedWriter() {
    release_syncs();
    writer_.reset();
  }

  std::filesystem::path path() const { return folder_.path() / "synced.db"; }

  // Inserts x; returns the number of syncs finished when the write was acknowledged, and
  // checks that one of them began after the write was applied.
  std::future<int> insert(int x) {
    return std::async(std::launch::async, [this, x] {
      auto started_before = std::make_shared<int>(0);
      return writer_->write<int>(
          [this, x, started_before](sqlite::Connection& connection) {
            *started_before = syncs_started_;
            connection.prepare("INSERT INTO t (x) VALUES (?)")->bind(1, x).run();
            ++applied_;
            return 0;
          },
          [this, started_before](int& finished) {
            finished = syncs_finished_;
            EXPECT_GT(finished, *started_before) << "acknowledged without a sync after its commit";
          });
    });
  }

  void hold_syncs() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release_syncs() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void fail_syncs() { failing_ = true; }
  void wait_until_syncing(int started) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return syncs_started_ >= started; });
  }
  void wait_until_applied(int count) {
    while (applied_ < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int syncs() const { return syncs_finished_; }
  // Rows committed when each sync began.
  std::vector<std::int64_t> committed_at_sync() {
    std::lock_guard lock(mutex_);
    return committed_at_sync_;
  }

 private:
  void sync() {
    std::unique_lock lock(mutex_);
    ++syncs_started_;
    auto count = reader_->prepare("SELECT COUNT(*) FROM t");
    committed_at_sync_.push_back(count->step() ? count->column_int(0) : -1);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    if (failing_) throw StorageFailure("the disk went away");
    ++syncs_finished_;
  }

  TemporaryFolder folder_;
  std::unique_ptr<sqlite::Connection> reader_;  // used under mutex_, on the syncing thread
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::atomic<bool> failing_{false};
  std::atomic<int> syncs_started_{0};
  std::atomic<int> syncs_finished_{0};
  std::atomic<int> applied_{0};
  std::vector<std::int64_t> committed_at_sync_;
  std::unique_ptr<sqlite::Writer> writer_;  // last: stops first
};

TEST(SyncedWrites, WritesThatArriveDuringASyncShareTheNextCommit) {
  struct Case {
    std::size_t max_batch;
    std::vector<std::int64_t> committed_at_sync;  // 1 write, then 10 while the first sync is held
  };
  for (const Case& c : {Case{512, {1, 11}}, Case{4, {1, 9, 11}}}) {
    SCOPED_TRACE("max_batch " + std::to_string(c.max_batch));
    SyncedWriter writer(c.max_batch);
    writer.hold_syncs();
    auto first = writer.insert(0);
    writer.wait_until_syncing(1);
    std::vector<std::future<int>> later;
    for (int x = 1; x <= 10; ++x) later.push_back(writer.insert(x));
    writer.wait_until_applied(11);  // applied while the first sync is held
    writer.release_syncs();
    EXPECT_EQ(first.get(), 1);
    for (auto& write : later) EXPECT_GE(write.get(), 2);
    EXPECT_EQ(writer.committed_at_sync(), c.committed_at_sync);
    EXPECT_EQ(writer.syncs(), static_cast<int>(c.committed_at_sync.size()));
  }
}

TEST(SyncedWrites, FailedSyncFailsItsWritesAndEveryLaterOne) {
  SyncedWriter writer(512);
  writer.fail_syncs();
  EXPECT_THROW(writer.insert(1).get(), StorageFailure);
  EXPECT_THROW(writer.insert(2).get(), StorageFailure);
  EXPECT_EQ(writer.syncs(), 0);
  EXPECT_EQ(writer.committed_at_sync().size(), 1u) << "a later write was acknowledged on a later sync";
}

// Writes from several threads, then the size of the WAL file once the writes stopped.
TEST(Wal, IsTruncatedOnceABurstOfWritesEnds) {
  for (Durability durability : {Durability::full, Durability::normal}) {
    SCOPED_TRACE(durability == Durability::full ? "full" : "normal");
    TemporaryFolder dir;
    const auto path = dir.path() / "burst.db";
    const std::string wal = path.string() + "-wal";
    SqliteOptions options;
    options.path = path;
    options.durability = durability;
    options.checkpoint_interval = std::chrono::milliseconds(5);
    SqliteStorage storage(options);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        const AnswerRenderer render = [](const CommandResult&) { return StoredAnswer{}; };
        for (int i = 0; i < 500; ++i)
          storage.apply(1 + t * 1000 + i, BalanceChange{"CO", 1, 0}, nullptr, render);
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(std::filesystem::file_size(wal), 0u) << "the burst wrote nothing to the WAL";
    // Polled, not timed: the checkpointer needs two quiet rounds; the bound only ends a hang.
    for (int i = 0; i < 2000 && std::filesystem::file_size(wal) > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    // Nothing was lost on the way.
    EXPECT_EQ(storage.read_inventory(1).balances,
              (std::vector<std::pair<std::string, std::int64_t>>{{"CO", 1}}));
    EXPECT_EQ(storage.read_inventory(3500).balances,
              (std::vector<std::pair<std::string, std::int64_t>>{{"CO", 1}}));
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
