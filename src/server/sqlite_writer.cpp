// The writer thread's loop (apply each write as it arrives, commit when the syncing thread is
// free or the batch is full) and the syncing thread's (sync the WAL, then acknowledge in order).
#include "server/sqlite_writer.h"

#include <spdlog/spdlog.h>

#include "server/thread_name.h"

namespace ducktrail::server::sqlite {
namespace {

void log_error(const char* what, const std::exception& error) {
  if (auto log = spdlog::get("ducktrail.server")) log->error("{}: {}", what, error.what());
}

}  // namespace

Writer::Writer(std::unique_ptr<Connection> connection, Settings settings)
    : connection_(std::move(connection)), settings_(std::move(settings)) {
  if (settings_.max_batch == 0) settings_.max_batch = 1;
  batch_.reserve(settings_.max_batch);
  if (settings_.sync)
    syncer_ = std::thread([this] {
      name_this_thread("sqlite-sync");
      sync_loop();
    });
  writer_ = std::thread([this] {
    name_this_thread("sqlite-writer");
    write_loop();
  });
}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_writer_.notify_one();
  writer_.join();
  {
    std::lock_guard lock(mutex_);
    writer_done_ = true;
  }
  wake_syncer_.notify_one();
  if (syncer_.joinable()) syncer_.join();
}

void Writer::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      fail(job, std::make_exception_ptr(StorageFailure("storage is closing")));
      return;
    }
    queue_.push_back(std::move(job));
  }
  wake_writer_.notify_one();
}

void Writer::write_loop() {
  auto next_maintenance = std::chrono::steady_clock::now() + settings_.maintenance_interval;
  std::vector<Job> arrived;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_writer_.wait_until(lock, next_maintenance, [this] {
        return !queue_.empty() || (in_transaction_ && !syncing_) || (stopping_ && !in_transaction_);
      });
      while (!queue_.empty() && batch_.size() + arrived.size() < settings_.max_batch) {
        arrived.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      if (arrived.empty() && !in_transaction_ && stopping_ && queue_.empty()) return;
    }
    for (Job& job : arrived) run_job(job);
    arrived.clear();
    bool commit_now = false;
    if (in_transaction_) {
      // Without a syncing thread the commit syncs by itself: every grab of waiting writes is
      // one batch, as they wait together. With one, the batch stays open while a sync runs,
      // so that the next sync covers all that came meanwhile.
      std::lock_guard lock(mutex_);
      commit_now = batch_.empty() || !syncing_ || batch_.size() >= settings_.max_batch;
    }
    if (commit_now) commit_batch();
    if (!in_transaction_ && std::chrono::steady_clock::now() >= next_maintenance) {
      run_maintenance();
      next_maintenance = std::chrono::steady_clock::now() + settings_.maintenance_interval;
    }
  }
}

void Writer::run_job(Job& job) {
  Connection& connection = *connection_;
  if (!in_transaction_) {
    try {
      connection.prepare("BEGIN IMMEDIATE")->run();
      in_transaction_ = true;
    } catch (...) {
      fail(job, std::current_exception());
      return;
    }
  }
  try {
    connection.prepare("SAVEPOINT job")->run();
  } catch (...) {
    fail(job, std::current_exception());
    return;
  }
  try {
    job.run(connection);
    connection.prepare("RELEASE job")->run();
    batch_.push_back(std::move(job));
  } catch (...) {
    auto error = std::current_exception();
    try {
      connection.prepare("ROLLBACK TO job")->run();
      connection.prepare("RELEASE job")->run();
    } catch (const std::exception& rollback_error) {
      log_error("savepoint rollback failed", rollback_error);
    }
    fail(job, error);
  }
}

void Writer::commit_batch() {
  Connection& connection = *connection_;
  in_transaction_ = false;
  try {
    connection.prepare("COMMIT")->run();
  } catch (...) {
    auto error = std::current_exception();
    try {
      connection.prepare("ROLLBACK")->run();
    } catch (...) {
    }
    finish(batch_, error);
    return;
  }
  if (!settings_.sync) {
    finish(batch_, nullptr);
  } else if (!batch_.empty()) {
    {
      std::lock_guard lock(mutex_);
      for (Job& job : batch_) committed_.push_back(std::move(job));
      syncing_ = true;  // from the hand-over on: the next batch stays open until the sync is done
    }
    batch_.clear();
    wake_syncer_.notify_one();
  }
  if (settings_.after_batch) {
    try {
      settings_.after_batch(connection);
    } catch (const std::exception& error) {
      if (auto log = spdlog::get("ducktrail.server")) log->warn("after a write batch: {}", error.what());
    }
  }
}

void Writer::sync_loop() {
  std::vector<Job> jobs;
  std::exception_ptr broken;  // a failed sync leaves the WAL's state on disk unknown: every later
                              // write is refused too, none acknowledged on a later sync's word
  std::unique_lock lock(mutex_);
  while (true) {
    wake_syncer_.wait(lock, [this] { return !committed_.empty() || writer_done_; });
    if (committed_.empty()) return;
    jobs.swap(committed_);
    lock.unlock();
    if (!broken) {
      try {
        settings_.sync();
      } catch (...) {
        broken = std::current_exception();
        try {
          std::rethrow_exception(broken);
        } catch (const std::exception& error) {
          log_error("syncing the write-ahead log failed", error);
        } catch (...) {
        }
      }
    }
    lock.lock();
    const bool free = committed_.empty();
    if (free) syncing_ = false;
    lock.unlock();
    if (free) wake_writer_.notify_one();
    finish(jobs, broken);
    lock.lock();
  }
}

void Writer::finish(std::vector<Job>& jobs, std::exception_ptr error) {
  for (Job& job : jobs) {
    if (error)
      job.fail(error);
    else
      job.acknowledge();
  }
  jobs.clear();
}

void Writer::fail(Job& job, std::exception_ptr error) { job.fail(error); }

void Writer::run_maintenance() {
  try {
    connection_->prepare("BEGIN IMMEDIATE")->run();
    try {
      settings_.maintenance(*connection_);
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
