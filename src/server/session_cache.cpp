// A full shard drops half of its entries at once (whichever the hash order puts first):
// evicted sessions are simply read from storage again.
#include "server/session_cache.h"

#include <algorithm>
#include <iterator>

namespace ducktrail::server {

SessionCache::SessionCache(std::size_t capacity)
    : shard_capacity_(std::max<std::size_t>(capacity / shard_count, 1)) {}

std::optional<SessionCache::Entry> SessionCache::find(SessionId id) {
  Shard& shard = shard_of(id);
  std::lock_guard lock(shard.mutex);
  auto found = shard.entries.find(id);
  if (found == shard.entries.end()) return std::nullopt;
  return found->second;
}

void SessionCache::insert(SessionId id, const Entry& entry) {
  Shard& shard = shard_of(id);
  std::lock_guard lock(shard.mutex);
  if (shard.entries.size() >= shard_capacity_) {
    auto end = shard.entries.begin();
    std::advance(end, static_cast<std::ptrdiff_t>(shard.entries.size() / 2));
    shard.entries.erase(shard.entries.begin(), end);
  }
  shard.entries.insert_or_assign(id, entry);
}

}  // namespace ducktrail::server
