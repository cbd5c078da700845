// The buckets' arithmetic, in whole nanoseconds: a take moves the bucket's full-again moment one
// token interval later; it is refused when that moment would lie more than the burst's worth of
// intervals ahead of now.
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ducktrail::server {
namespace {

// Each step can be undone, so two different inputs never mix to the same value. set_of takes a
// remainder of the result, so the low bits must depend on the whole input.
std::uint64_t mix(std::uint64_t value) {  // splitmix64's finaliser
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

}  // namespace

RateLimiter::RateLimiter(RateLimit limit, std::size_t capacity, Now now) : now_(std::move(now)) {
  // Leaves sets_ empty and shards_ null; take, give_back, tracked and evictions test sets_.empty()
  // before they touch a shard or divide by the number of sets.
  if (!limit.limits()) return;
  // At 5 tokens per second and a burst of 3, the interval is 200 ms and the tolerance 600 ms. The
  // lower bounds keep the tolerance at one interval or more, so the first take of a new key
  // passes.
  interval_ns_ = std::max<std::int64_t>(1, std::llround(1e9 / limit.per_second));
  tolerance_ns_ = interval_ns_ * std::max<std::int64_t>(1, limit.burst);
  // Seeded per process, so that nobody can pick keys that all land in one set.
  std::random_device random;
  seed_ = (std::uint64_t{random()} << 32) ^ random();
  // Rounds up to whole sets: a capacity of 100 gives 13 sets, or 104 slots, and a capacity of 0
  // still gives one set, which set_of needs for its remainder.
  sets_.resize(std::max<std::size_t>(1, (capacity + set_size - 1) / set_size));
  shards_ = std::make_unique<Shard[]>(shard_count);
}

std::int64_t RateLimiter::now_ns() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now_().time_since_epoch()).count();
}

std::size_t RateLimiter::set_of(const Key& key) const {
  return mix(mix(key.high ^ seed_) ^ key.low) % sets_.size();
}

RateLimiter::Clock::duration RateLimiter::take(const Key& key) {
  if (sets_.empty()) return Clock::duration::zero();
  const std::int64_t now = now_ns();
  const std::size_t set = set_of(key);
  Slot* const begin = sets_[set].slots;
  Shard& shard = shards_[set % shard_count];
  // Held from the scan to the write, so that two takes of one key cannot both start from the same
  // full_at and spend one token twice.
  std::lock_guard lock(shard.mutex);
  Slot* own = nullptr;
  Slot* free = nullptr;
  Slot* closest_to_full = nullptr;
  for (Slot* slot = begin; slot != begin + set_size; ++slot) {
    // A slot past its moment is free even if it still carries this key, since a full bucket and no
    // bucket grant the same. The scan goes on after the first free slot because the key's live
    // bucket may sit further along.
    if (slot->full_at <= now) {
      if (!free) free = slot;
    } else if (slot->key == key) {
      own = slot;
      break;
    } else if (!closest_to_full || slot->full_at < closest_to_full->full_at) {
      closest_to_full = slot;
    }
  }
  const std::int64_t full_at = (own ? own->full_at : now) + interval_ns_;
  // With a 200 ms interval and a 600 ms tolerance, three takes at time 0 move full_at to 200, 400
  // and 600. A fourth would reach 800, so it is told to wait 200 ms and the slot stays unchanged.
  if (full_at - now > tolerance_ns_) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(full_at - now - tolerance_ns_));
  }
  // A key without a bucket always gets its token: its bucket starts full.
  Slot* slot = own ? own : free;
  // Reached only when all eight slots hold live buckets of other keys, so closest_to_full is set
  // here.
  if (!slot) {
    slot = closest_to_full;
    ++shard.evictions;
  }
  slot->key = key;
  slot->full_at = full_at;
  return Clock::duration::zero();
}

void RateLimiter::give_back(const Key& key) {
  if (sets_.empty()) return;
  const std::int64_t now = now_ns();
  const std::size_t set = set_of(key);
  Slot* const begin = sets_[set].slots;
  std::lock_guard lock(shards_[set % shard_count].mutex);
  for (Slot* slot = begin; slot != begin + set_size; ++slot) {
    if (slot->full_at > now && slot->key == key) {
      slot->full_at = std::max(now, slot->full_at - interval_ns_);
      return;
    }
  }
}

std::size_t RateLimiter::tracked() const {
  if (sets_.empty()) return 0;
  const std::int64_t now = now_ns();
  std::size_t count = 0;
  for (std::size_t shard = 0; shard < shard_count; ++shard) {
    std::lock_guard lock(shards_[shard].mutex);
    // Walks the sets this shard's mutex guards, matching set % shard_count in take: shard 3 has
    // sets 3, 67, 131 and so on. Shards are locked one after another, so the total is not a
    // snapshot of one moment.
    for (std::size_t set = shard; set < sets_.size(); set += shard_count) {
      const Slot* begin = sets_[set].slots;
      count += std::count_if(begin, begin + set_size, [now](const Slot& slot) { return slot.full_at > now; });
    }
  }
  return count;
}

std::uint64_t RateLimiter::evictions() const {
  std::uint64_t count = 0;
  for (std::size_t shard = 0; shard < (sets_.empty() ? 0 : shard_count); ++shard) {
    std::lock_guard lock(shards_[shard].mutex);
    count += shards_[shard].evictions;
  }
  return count;
}

}  // namespace ducktrail::server
