// The wall clock the server stamps sessions, logins and idempotency records with: milliseconds
// since the Unix epoch, as stored in the database.
#pragma once

#include <chrono>
#include <cstdint>

namespace ducktrail::server {

inline std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace ducktrail::server
