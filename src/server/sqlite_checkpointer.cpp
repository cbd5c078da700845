// The checkpoint loop. A failed checkpoint is only logged: the pages stay in the WAL, where
// readers find them, and the next round tries again.
#include "server/sqlite_checkpointer.h"

#include <spdlog/spdlog.h>

namespace ducktrail::server::sqlite {

Checkpointer::Checkpointer(std::unique_ptr<Connection> connection, std::chrono::milliseconds interval)
    : connection_(std::move(connection)),
      busy_timeout_ms_(connection_->busy_timeout_ms()),
      interval_(interval),
      thread_([this] { loop(); }) {}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::pair<std::int64_t, std::int64_t> Checkpointer::checkpoint(Connection& connection) {
  auto statement = connection.prepare("PRAGMA wal_checkpoint(PASSIVE)");
  if (!statement->step()) return {0, 0};
  if (statement->column_int(0) != 0) return {-1, -1};
  return {statement->column_int(1), statement->column_int(2)};
}

void Checkpointer::truncate_when_idle(std::int64_t log_frames, std::int64_t copied_frames) {
  const bool idle = log_frames > 0 && copied_frames == log_frames && log_frames == last_round_frames_;
  last_round_frames_ = log_frames;
  if (!idle) return;
  // TRUNCATE holds the write lock while it waits for readers on old snapshots: a short wait,
  // so that a write arriving meanwhile is held up by no more than that.
  connection_->set_busy_timeout_ms(truncate_wait_ms);
  try {
    auto statement = connection_->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (statement->step() && statement->column_int(0) == 0) {
      note_wal_frames(0);
      last_round_frames_ = 0;
    }
  } catch (...) {
    connection_->set_busy_timeout_ms(busy_timeout_ms_);
    throw;
  }
  connection_->set_busy_timeout_ms(busy_timeout_ms_);
}

std::int64_t Checkpointer::catch_up() {
  const std::int64_t finished = rounds_finished();
  {
    std::lock_guard lock(mutex_);
    round_asked_ = true;
  }
  wake_.notify_one();
  return finished;
}

void Checkpointer::loop() {
  bool last = false;
  while (!last) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, interval_, [this] { return stopping_ || round_asked_; });
      last = stopping_;
      round_asked_ = false;
    }
    try {
      const auto [log_frames, copied_frames] = checkpoint(*connection_);
      if (log_frames >= 0) {  // else the writer's own checkpoint was running
        note_wal_frames(log_frames);
        if (!last) truncate_when_idle(log_frames, copied_frames);
      }
    } catch (const std::exception& error) {
      if (auto log = spdlog::get("ducktrail.server")) log->warn("WAL checkpoint failed: {}", error.what());
    }
    rounds_finished_.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace ducktrail::server::sqlite
