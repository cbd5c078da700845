// Moves committed pages from the WAL back into the database file on a thread of its own. Left
// to SQLite, the checkpoint runs inside the commit that crosses the WAL size limit and stalls
// every write of that batch; here the writer never checkpoints (wal_autocheckpoint=0) and this
// thread runs passive checkpoints, which wait for neither the writer nor the readers.
// The WAL starts over only when a write begins with every frame copied back and no reader on
// an old snapshot, which seldom happens by itself under steady reads and writes; so once the
// WAL passes a size limit the writer asks this thread for a round at once, then copies back
// what is left between two batches (what was committed since that round began), and its next
// commit rewinds the WAL (SqliteStorage).
// Once the writes stop (a round finds the WAL fully copied and no bigger than the round before),
// this thread truncates the file to nothing, so a burst leaves no large WAL behind; it waits
// only briefly for the readers and the writer then, and leaves it to a later round if busy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "server/sqlite_connection.h"

namespace ducktrail::server::sqlite {

class Checkpointer {
 public:
  Checkpointer(std::unique_ptr<Connection> connection, std::chrono::milliseconds interval);
  ~Checkpointer();  // a last checkpoint, then stops

  // Frames in the WAL since it last started over, as the last checkpoint found them (the
  // writer reports its own checkpoints too).
  std::int64_t wal_frames() const { return wal_frames_.load(std::memory_order_relaxed); }
  void note_wal_frames(std::int64_t log_frames) { wal_frames_.store(log_frames, std::memory_order_relaxed); }

  // Starts a round now instead of at the next interval; returns the number of rounds finished
  // so far, which rounds_finished() passes once that round is done.
  std::int64_t catch_up();
  std::int64_t rounds_finished() const { return rounds_finished_.load(std::memory_order_acquire); }

  // Runs a passive checkpoint on `connection`; returns {frames in the WAL, frames copied}, or
  // {-1, -1} when another checkpoint was running.
  static std::pair<std::int64_t, std::int64_t> checkpoint(Connection& connection);

 private:
  void loop();
  void truncate_when_idle(std::int64_t log_frames, std::int64_t copied_frames);

  static constexpr int truncate_wait_ms = 5;

  std::unique_ptr<Connection> connection_;
  int busy_timeout_ms_;
  std::chrono::milliseconds interval_;
  std::atomic<std::int64_t> wal_frames_{0};
  std::int64_t last_round_frames_ = -1;
  std::atomic<std::int64_t> rounds_finished_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool round_asked_ = false;
  std::thread thread_;
};

}  // namespace ducktrail::server::sqlite
