// A fixed-size pool of PostgreSQL connections shared by the handler threads: a caller leases
// one for a statement or a transaction and gives it back; a lost connection is dropped and
// replaced on a later lease, so a database that comes back is used again without a restart.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/pg_connection.h"

namespace ducktrail::server::postgres {

class Pool {
 public:
  Pool(std::string url, std::size_t size, int connect_timeout_seconds);

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // Waits for a free connection; opens one when fewer than `size` are open. Throws Error when
  // the database cannot be reached.
  Lease lease();
  const std::string& url() const { return url_; }
  // Closes the idle connections: after the database went away they are dead, and a write sent
  // on one could not tell whether it was applied.
  void discard_idle();

 private:
  void give_back(std::unique_ptr<Connection> connection);

  std::string url_;
  std::size_t size_;
  int connect_timeout_seconds_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;  // LIFO: the warmest connection goes out first
};

}  // namespace ducktrail::server::postgres
