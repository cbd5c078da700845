// Token buckets for a great many keys in a fixed amount of memory. A bucket is kept as the one
// moment at which it will be full again, so a bucket at or past that moment is the same as no
// bucket and its slot is free. A key lives in one small set of slots picked by a seeded hash; a
// new key takes a free slot of its set, else the slot whose bucket is closest to full (an
// eviction: that key starts over with a full bucket). A flood of distinct keys therefore costs
// no memory and can only hand tokens back, never take them from anyone. Sets are guarded by a
// few dozen mutexes, each held for a scan of a few slots.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/login_limit_settings.h"

namespace ducktrail::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // 128 bits that name one client: an address (or its network) or a device-id hash.
  struct Key {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const Key& other) const { return high == other.high && low == other.low; }
  };

  // At least `capacity` slots, rounded up to whole sets. A limit that does not limit keeps no
  // slots and grants everything.
  RateLimiter(RateLimit limit, std::size_t capacity, Now now = Clock::now);

  // Takes one token from `key`'s bucket and returns zero; when the bucket is empty, takes
  // nothing and returns how long until it holds a token again.
  Clock::duration take(const Key& key);
  // Hands back one token that take() gave `key`, for work that turned out not to need it; a
  // bucket that is full again (or was dropped) is left as it is.
  void give_back(const Key& key);

  std::size_t capacity() const { return sets_.size() * set_size; }
  std::size_t tracked() const;      // buckets not yet full again
  std::uint64_t evictions() const;  // buckets dropped before they were full again

 private:
  struct Slot {
    Key key;
    std::int64_t full_at = 0;  // clock nanoseconds; at or before now: a free slot
  };
  static constexpr std::size_t set_size = 8;
  static constexpr std::size_t shard_count = 64;
  // Whole cache lines (8 slots of 24 bytes), so that threads on neighbouring sets never
  // share one.
  struct alignas(64) Set {
    Slot slots[set_size];
  };
  struct alignas(64) Shard {
    std::mutex mutex;
    std::uint64_t evictions = 0;
  };

  std::int64_t now_ns() const;
  std::size_t set_of(const Key& key) const;

  std::int64_t interval_ns_ = 0;   // time for one token to come back
  std::int64_t tolerance_ns_ = 0;  // burst tokens' time: how far ahead of now full_at may be
  Now now_;
  std::uint64_t seed_ = 0;
  std::vector<Set> sets_;
  std::unique_ptr<Shard[]> shards_;
};

}  // namespace ducktrail::server
