// Sessions already seen, kept in memory so that an authenticated call needs no query for its
// ticket. A session never changes once written (it only expires), so a cached copy is never
// stale; expiry is still checked on every call. The cache holds at most `capacity` sessions:
// when full, each insert evicts one session the CLOCK way (a session found since the hand last
// passed it gets a second chance), so no insert ever does more than a few steps under its lock.
// Sharded locks keep worker threads apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace ducktrail::server {

class SessionCache {
 public:
  struct Entry {
    std::string secret_hash;  // the ticket secret's SHA-256, 32 raw bytes
    Session session;
  };

  // About 72 bytes a session: 262,144 sessions take some 19 MB. A miss costs one read of the
  // sessions table by its key, so a cache smaller than a day's players is slower, not wrong.
  static constexpr std::size_t default_capacity = std::size_t{1} << 18;

  // 0 caches nothing: every call reads its session from storage.
  explicit SessionCache(std::size_t capacity = default_capacity);

  // The cached session of `id` when its secret hash is `secret_hash` (compared in constant time).
  std::optional<Session> find(SessionId id, std::string_view secret_hash);
  // Adds or replaces `id`'s session; a hash of any other size than 32 bytes is not cached.
  void insert(SessionId id, const Entry& entry);

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const;

 private:
  static constexpr std::size_t shard_count = 16;
  static constexpr std::size_t digest_size = 32;
  // The hand clears at most this many second chances per insert before it evicts regardless.
  static constexpr int max_clock_steps = 32;

  // Plain fields, no initializers: a shard's slots are allocated at once but left untouched, so
  // memory grows only with the sessions actually cached.
  struct Slot {
    SessionId id;
    AccountId account_id;
    std::int64_t expires_at_ms;
    std::array<char, digest_size> secret_hash;
    bool referenced;  // found since the clock hand last passed
  };

  // Slots fill up to the shard's capacity and are then reused; `index` maps a session id to
  // its slot (open addressing, linear probing, kept at most half full).
  struct Shard {
    mutable std::mutex mutex;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t hand = 0;
    std::unique_ptr<Slot[]> slots;     // allocated on first insert, pages touched as they fill
    std::vector<std::uint32_t> index;  // slot number + 1; 0 is an empty cell
    int index_bits = 0;

    std::size_t home_of(SessionId id) const;
    std::size_t cell_of(SessionId id) const;  // the cell holding `id`, or the empty cell ending its probe
    void erase_cell(std::size_t cell);
    void insert(SessionId id, const Entry& entry);
  };

  Shard& shard_of(SessionId id) { return shards_[static_cast<std::uint64_t>(id) % shard_count]; }

  std::size_t capacity_;
  std::array<Shard, shard_count> shards_;
};

}  // namespace ducktrail::server
