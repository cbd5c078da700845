// The checkpoint loop. A failed checkpoint is only logged: the pages stay in the WAL, where
// readers find them, and the next round tries again.
#include "server/sqlite_checkpointer.h"

#include <spdlog/spdlog.h>

namespace ducktrail::server::sqlite {

Checkpointer::Checkpointer(std::unique_ptr<Connection> connection, std::chrono::milliseconds interval)
    : connection_(std::move(connection)), interval_(interval), thread_([this] { loop(); }) {}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::pair<std::int64_t, std::int64_t> Checkpointer::checkpoint(Connection& connection, bool restart) {
  auto statement =
      connection.prepare(restart ? "PRAGMA wal_checkpoint(RESTART)" : "PRAGMA wal_checkpoint(PASSIVE)");
  if (!statement->step()) return {0, 0};
  if (restart && statement->column_int(0) != 0) return {-1, -1};
  return {statement->column_int(1), statement->column_int(2)};
}

void Checkpointer::loop() {
  bool last = false;
  while (!last) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, interval_, [this] { return stopping_; });
      last = stopping_;
    }
    try {
      note_wal_frames(checkpoint(*connection_).first);
    } catch (const std::exception& error) {
      if (auto log = spdlog::get("ducktrail.server")) log->warn("WAL checkpoint failed: {}", error.what());
    }
  }
}

}  // namespace ducktrail::server::sqlite
