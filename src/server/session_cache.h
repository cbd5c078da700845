// Sessions already seen, kept in memory so that an authenticated call needs no query for its
// ticket. A session never changes once written (it only expires), so a cached copy is never
// stale; expiry is still checked on every call. Sharded locks keep worker threads apart.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/storage.h"

namespace ducktrail::server {

class SessionCache {
 public:
  struct Entry {
    std::string secret_hash;
    Session session;
  };

  explicit SessionCache(std::size_t capacity = 1 << 20);

  std::optional<Entry> find(SessionId id);
  void insert(SessionId id, const Entry& entry);

 private:
  static constexpr std::size_t shard_count = 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<SessionId, Entry> entries;
  };
  Shard& shard_of(SessionId id) { return shards_[static_cast<std::size_t>(id) % shard_count]; }

  std::size_t shard_capacity_;
  std::array<Shard, shard_count> shards_;
};

}  // namespace ducktrail::server
