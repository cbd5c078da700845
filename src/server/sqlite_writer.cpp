// The writer thread's loop: batch, savepoint per job, one commit, then acknowledgements.
#include "server/sqlite_writer.h"

#include <spdlog/spdlog.h>

#include <vector>

namespace ducktrail::server::sqlite {

Writer::Writer(std::unique_ptr<Connection> connection, std::size_t max_batch,
               std::function<void(Connection&)> maintenance, std::chrono::milliseconds maintenance_interval,
               std::function<void(Connection&)> after_batch)
    : connection_(std::move(connection)),
      max_batch_(max_batch),
      maintenance_(std::move(maintenance)),
      maintenance_interval_(maintenance_interval),
      after_batch_(std::move(after_batch)),
      thread_([this] { loop(); }) {}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Writer::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      job.fail(std::make_exception_ptr(StorageFailure("storage is closing")));
      return;
    }
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Writer::loop() {
  auto next_maintenance = std::chrono::steady_clock::now() + maintenance_interval_;
  std::deque<Job> batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, next_maintenance, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty() && stopping_) return;
      while (!queue_.empty() && batch.size() < max_batch_) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (!batch.empty()) {
      run_batch(batch);
      if (after_batch_) {
        try {
          after_batch_(*connection_);
        } catch (const std::exception& error) {
          if (auto log = spdlog::get("ducktrail.server")) log->warn("after a write batch: {}", error.what());
        }
      }
    }
    if (std::chrono::steady_clock::now() >= next_maintenance) {
      run_maintenance();
      next_maintenance = std::chrono::steady_clock::now() + maintenance_interval_;
    }
  }
}

void Writer::run_batch(std::deque<Job>& batch) {
  Connection& connection = *connection_;
  try {
    connection.prepare("BEGIN IMMEDIATE")->run();
  } catch (...) {
    auto error = std::current_exception();
    for (auto& job : batch) job.fail(error);
    batch.clear();
    return;
  }
  std::vector<Job*> done;
  done.reserve(batch.size());
  for (auto& job : batch) {
    try {
      connection.prepare("SAVEPOINT job")->run();
    } catch (...) {
      job.fail(std::current_exception());
      continue;
    }
    try {
      job.run(connection);
      connection.prepare("RELEASE job")->run();
      done.push_back(&job);
    } catch (...) {
      auto error = std::current_exception();
      try {
        connection.prepare("ROLLBACK TO job")->run();
        connection.prepare("RELEASE job")->run();
      } catch (const std::exception& rollback_error) {
        if (auto log = spdlog::get("ducktrail.server"))
          log->error("savepoint rollback failed: {}", rollback_error.what());
      }
      job.fail(error);
    }
  }
  try {
    connection.prepare("COMMIT")->run();
  } catch (...) {
    auto error = std::current_exception();
    try {
      connection.prepare("ROLLBACK")->run();
    } catch (...) {
    }
    for (Job* job : done) job->fail(error);
    batch.clear();
    return;
  }
  for (Job* job : done) job->acknowledge();
  batch.clear();
}

void Writer::run_maintenance() {
  try {
    connection_->prepare("BEGIN IMMEDIATE")->run();
    try {
      maintenance_(*connection_);
      connection_->prepare("COMMIT")->run();
    } catch (...) {
      connection_->prepare("ROLLBACK")->run();
      throw;
    }
  } catch (const std::exception& error) {
    if (auto log = spdlog::get("ducktrail.server")) log->warn("storage maintenance failed: {}", error.what());
  }
}

}  // namespace ducktrail::server::sqlite
