// Moves committed pages from the WAL back into the database file on a thread of its own. Left
// to SQLite, the checkpoint runs inside the commit that crosses the WAL size limit and stalls
// every write of that batch; here the writer never checkpoints (wal_autocheckpoint=0) and this
// thread runs passive checkpoints, which wait for neither the writer nor the readers.
// The WAL starts over only when a write begins with every frame already copied back, which a
// checkpoint running beside a steady stream of commits never achieves; so the writer itself
// finishes the copy between two batches once the WAL passes a size limit (SqliteStorage).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "server/sqlite_connection.h"

namespace ducktrail::server::sqlite {

class Checkpointer {
 public:
  Checkpointer(std::unique_ptr<Connection> connection, std::chrono::milliseconds interval);
  ~Checkpointer();  // a last checkpoint, then stops

 private:
  void loop();

  std::unique_ptr<Connection> connection_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ducktrail::server::sqlite
