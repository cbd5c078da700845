// The connection pool: leases under one mutex, connecting outside it.
#include "server/pg_pool.h"

namespace ducktrail::server::postgres {

Pool::Pool(std::string url, std::size_t size, int connect_timeout_seconds)
    : url_(std::move(url)), size_(size ? size : 1), connect_timeout_seconds_(connect_timeout_seconds) {}

Pool::Lease::~Lease() {
  if (connection_) pool_->give_back(std::move(connection_));
}

Pool::Lease Pool::lease() {
  {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
    ++open_;
  }
  try {
    return Lease(*this, std::make_unique<Connection>(url_, connect_timeout_seconds_));
  } catch (...) {
    std::lock_guard lock(mutex_);
    --open_;
    available_.notify_one();
    throw;
  }
}

void Pool::discard_idle() {
  std::vector<std::unique_ptr<Connection>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(idle_);
    open_ -= dropped.size();
  }
  available_.notify_all();
}  // closed here, outside the lock

void Pool::give_back(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection->usable()) {
      idle_.push_back(std::move(connection));
    } else {
      --open_;  // closed as it goes out of scope below, outside the lock
    }
  }
  available_.notify_one();
}

}  // namespace ducktrail::server::postgres
