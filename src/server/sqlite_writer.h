// Group commit for SQLite: one thread owns the only writing connection. It applies each write
// as it arrives, inside one open BEGIN IMMEDIATE transaction, each in its own SAVEPOINT (a write
// that fails rolls back alone), and commits the batch once, acknowledging its writes only when
// the commit is durable.
// With a `sync` step (synchronous=FULL storage), the commit itself does not wait for the disk:
// the writer commits with the WAL written but not yet synced, hands the batch to a second
// thread that syncs the WAL and then acknowledges it, and goes on applying the next writes while
// the disk works. A batch closes as soon as the syncing thread is free for it (or when it
// reaches `max_batch`), so each sync covers everything applied while the one before ran, and the
// writer's work and the disk's overlap instead of taking turns. An acknowledged write is one
// whose WAL frames were synced after they were written: it survives a power loss.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/sqlite_connection.h"
#include "server/thread_completion.h"

namespace ducktrail::server::sqlite {

class Writer {
 public:
  struct Job {
    std::function<void(Connection&)> run;          // inside its savepoint; throwing rolls it back
    std::function<void()> acknowledge;             // after the batch committed (and was synced)
    std::function<void(std::exception_ptr)> fail;  // the write did not happen
  };

  struct Settings {
    std::size_t max_batch = 512;  // writes per commit at most
    // Runs on the writer thread every `maintenance_interval`, in a transaction of its own.
    std::function<void(Connection&)> maintenance;
    std::chrono::milliseconds maintenance_interval{60'000};
    // Runs on the writer thread after each commit, outside any transaction.
    std::function<void(Connection&)> after_batch;
    // Makes every commit so far durable (an fdatasync of the WAL); unset when the commit does
    // that itself or durability is not asked for. Throws StorageFailure.
    std::function<void()> sync;
  };

  Writer(std::unique_ptr<Connection> connection, Settings settings);
  ~Writer();  // finishes the writes already queued, then stops

  void submit(Job job);

  // Runs `body` as one write and returns its value once it is committed. `committed`, when set,
  // runs after the commit is durable and before the caller sees the value (in the order of the
  // writes, on the thread that acknowledges them), so that memory kept in step with the
  // database is never behind an acknowledged write; it must not throw.
  template <class T>
  T write(std::function<T(Connection&)> body, std::function<void(T&)> committed = {}) {
    // Kept on this thread's stack: it waits here until the write is done, and the job's last
    // touch of it is the signal of `done`.
    struct Outcome {
      std::optional<T> value;
      std::exception_ptr error;
      ThreadCompletion done;
    } outcome;
    submit({[&outcome, &body](Connection& connection) { outcome.value.emplace(body(connection)); },
            [&outcome, &committed] {
              if (committed) committed(*outcome.value);
              outcome.done.signal();
            },
            [&outcome](std::exception_ptr error) {
              outcome.error = error;
              outcome.done.signal();
            }});
    outcome.done.wait();
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
  }

 private:
  void write_loop();
  void sync_loop();
  bool begin_batch();
  void run_job(Job& job);
  void commit_batch();
  void run_maintenance();
  void finish(std::vector<Job>& jobs, std::exception_ptr error);
  void fail(Job& job, std::exception_ptr error);

  std::unique_ptr<Connection> connection_;
  Settings settings_;

  // Writes waiting for the writer thread, and the state both threads read.
  std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::condition_variable wake_syncer_;
  std::deque<Job> queue_;
  std::vector<Job> committed_;  // committed, not yet synced
  bool syncing_ = false;        // the syncing thread is at work on a batch
  bool stopping_ = false;
  bool writer_done_ = false;

  // The writer thread's own: the open transaction and the writes applied in it.
  bool in_transaction_ = false;
  std::vector<Job> batch_;

  std::thread syncer_;
  std::thread writer_;
};

}  // namespace ducktrail::server::sqlite
