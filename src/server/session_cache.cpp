// The bounded session cache: per shard a fixed array of slots, an open-addressing index from
// session id to slot, and a CLOCK hand that picks the slot a new session takes once the shard
// is full. Every operation is a handful of steps under the shard's lock, whatever the shard's size.
#include "server/session_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "server/crypto.h"

namespace ducktrail::server {

SessionCache::SessionCache(std::size_t capacity)
    : capacity_(std::min<std::size_t>(capacity, std::size_t{std::numeric_limits<std::uint32_t>::max()} / 4)) {
  for (std::size_t i = 0; i < shard_count; ++i) {
    shards_[i].capacity = capacity_ / shard_count + (i < capacity_ % shard_count ? 1 : 0);
  }
}

std::size_t SessionCache::size() const {
  std::size_t total = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    total += shard.used;
  }
  return total;
}

std::optional<Session> SessionCache::find(SessionId id, std::string_view secret_hash) {
  Shard& shard = shard_of(id);
  std::lock_guard lock(shard.mutex);
  if (shard.used == 0) return std::nullopt;
  const std::uint32_t found = shard.index[shard.cell_of(id)];
  if (found == 0) return std::nullopt;
  Slot& slot = shard.slots[found - 1];
  if (!same_digest({slot.secret_hash.data(), slot.secret_hash.size()}, secret_hash)) return std::nullopt;
  slot.referenced = true;
  return Session{slot.account_id, slot.expires_at_ms};
}

void SessionCache::insert(SessionId id, const Entry& entry) {
  if (entry.secret_hash.size() != digest_size) return;
  Shard& shard = shard_of(id);
  if (shard.capacity == 0) return;
  std::lock_guard lock(shard.mutex);
  shard.insert(id, entry);
}

// Fibonacci hashing: ids count up, and their multiples of the golden ratio spread over the top bits.
std::size_t SessionCache::Shard::home_of(SessionId id) const {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >>
                                  (64 - index_bits));
}

std::size_t SessionCache::Shard::cell_of(SessionId id) const {
  const std::size_t mask = index.size() - 1;
  std::size_t cell = home_of(id);
  while (index[cell] != 0 && slots[index[cell] - 1].id != id) cell = (cell + 1) & mask;
  return cell;
}

// Backward-shift deletion: the cells after the emptied one that would no longer be found from
// their home cell move back into the gap, so no probe ever stops early and no tombstones pile up.
void SessionCache::Shard::erase_cell(std::size_t cell) {
  const std::size_t mask = index.size() - 1;
  std::size_t gap = cell;
  for (std::size_t next = (gap + 1) & mask; index[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = home_of(slots[index[next] - 1].id);
    // Stays where it is when its home lies cyclically in (gap, next].
    const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
    if (stays) continue;
    index[gap] = index[next];
    gap = next;
  }
  index[gap] = 0;
}

void SessionCache::Shard::insert(SessionId id, const Entry& entry) {
  if (!slots) {
    slots.reset(new Slot[capacity]);  // not value-initialized: untouched pages cost no memory
    int bits = 1;
    while ((std::size_t{1} << bits) < 2 * capacity) ++bits;
    index_bits = bits;
    index.assign(std::size_t{1} << bits, 0);
  }
  std::size_t cell = cell_of(id);
  std::size_t slot_number;
  if (index[cell] != 0) {
    slot_number = index[cell] - 1;  // the same id again: replaced in place
  } else if (used < capacity) {
    slot_number = used++;
    index[cell] = static_cast<std::uint32_t>(slot_number + 1);
  } else {
    // Full: the hand skips (and clears) the sessions found since it last came by, but only a
    // few, so that one insert never sweeps the whole shard.
    for (int step = 0; step < max_clock_steps && slots[hand].referenced; ++step) {
      slots[hand].referenced = false;
      hand = (hand + 1) % capacity;
    }
    slot_number = hand;
    hand = (hand + 1) % capacity;
    erase_cell(cell_of(slots[slot_number].id));
    cell = cell_of(id);  // the erase may have moved cells along the new id's probe
    index[cell] = static_cast<std::uint32_t>(slot_number + 1);
  }
  Slot& slot = slots[slot_number];
  slot.id = id;
  slot.account_id = entry.session.account_id;
  slot.expires_at_ms = entry.session.expires_at_ms;
  std::memcpy(slot.secret_hash.data(), entry.secret_hash.data(), digest_size);
  slot.referenced = false;
}

}  // namespace ducktrail::server
