// Group commit for SQLite: one thread owns the only writing connection. It takes every write
// that is waiting, runs them inside one BEGIN IMMEDIATE transaction, each in its own SAVEPOINT
// (a write that fails rolls back alone), commits once, and only then acknowledges them. With
// synchronous=FULL the commit's fsync makes every acknowledged write survive a power loss, and
// its cost is shared by the whole batch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "server/sqlite_connection.h"

namespace ducktrail::server::sqlite {

class Writer {
 public:
  struct Job {
    std::function<void(Connection&)> run;          // inside its savepoint; throwing rolls it back
    std::function<void()> acknowledge;             // after the batch committed
    std::function<void(std::exception_ptr)> fail;  // the write did not happen
  };

  // `maintenance` runs on the writer thread every `maintenance_interval` in its own transaction;
  // `after_batch`, when set, runs after each batch outside any transaction.
  Writer(std::unique_ptr<Connection> connection, std::size_t max_batch,
         std::function<void(Connection&)> maintenance, std::chrono::milliseconds maintenance_interval,
         std::function<void(Connection&)> after_batch = {});
  ~Writer();  // finishes the writes already queued, then stops

  void submit(Job job);

  // Runs `body` as one write and returns its value once it is committed. `committed`, when set,
  // runs on the writer thread after the commit and before the caller sees the value (in the
  // order of the batch's writes), so that memory kept in step with the database is never behind
  // an acknowledged write; it must not throw.
  template <class T>
  T write(std::function<T(Connection&)> body, std::function<void(T&)> committed = {}) {
    auto promise = std::make_shared<std::promise<T>>();
    auto value = std::make_shared<std::optional<T>>();
    auto future = promise->get_future();
    submit({[body = std::move(body), value](Connection& connection) { value->emplace(body(connection)); },
            [promise, value, committed = std::move(committed)] {
              if (committed) committed(**value);
              promise->set_value(std::move(**value));
            },
            [promise](std::exception_ptr error) { promise->set_exception(error); }});
    return future.get();
  }

 private:
  void loop();
  void run_batch(std::deque<Job>& batch);
  void run_maintenance();

  std::unique_ptr<Connection> connection_;
  std::size_t max_batch_;
  std::function<void(Connection&)> maintenance_;
  std::chrono::milliseconds maintenance_interval_;
  std::function<void(Connection&)> after_batch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ducktrail::server::sqlite
