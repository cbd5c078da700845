// Metric bookkeeping on atomics and the Prometheus text rendering. A route's block is found by
// hashing its name into a small open-addressing table; the first request of a route claims an
// empty block, every later one only reads the name and adds to counters.
#include "server/metrics.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <thread>
#include <vector>

namespace ducktrail::server {
namespace {

std::size_t name_hash(std::string_view name) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(hash);
}

// A label value as Prometheus reads it: backslash, double quote and newline escaped.
std::string label_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

Metrics::Metrics() {
  constexpr std::string_view other = "other";
  std::memcpy(overflow_.name.data(), other.data(), other.size());
  overflow_.name_size = other.size();
  overflow_.state.store(SlotState::ready, std::memory_order_release);
}

Metrics::RouteSlot& Metrics::slot_of(std::string_view route) {
  route = route.substr(0, max_route_name);
  const std::size_t start = name_hash(route) % max_routes;
  for (std::size_t probe = 0; probe < max_routes; ++probe) {
    RouteSlot& slot = routes_[(start + probe) % max_routes];
    SlotState state = slot.state.load(std::memory_order_acquire);
    if (state == SlotState::empty &&
        slot.state.compare_exchange_strong(state, SlotState::claiming, std::memory_order_acq_rel)) {
      std::memcpy(slot.name.data(), route.data(), route.size());
      slot.name_size = route.size();
      slot.state.store(SlotState::ready, std::memory_order_release);
      return slot;
    }
    // Another thread is writing this block's name: a few instructions away from done.
    while (state != SlotState::ready) {
      std::this_thread::yield();
      state = slot.state.load(std::memory_order_acquire);
    }
    if (std::string_view(slot.name.data(), slot.name_size) == route) return slot;
  }
  return overflow_;
}

void Metrics::record(std::string_view route, int status, double seconds) {
  RouteSlot& slot = slot_of(route);
  if (status >= first_status && status < first_status + status_count) {
    slot.statuses[static_cast<std::size_t>(status - first_status)].fetch_add(1, std::memory_order_relaxed);
  } else {
    slot.other_status.fetch_add(1, std::memory_order_relaxed);
  }
  const std::size_t bucket = static_cast<std::size_t>(
      std::lower_bound(bucket_bounds.begin(), bucket_bounds.end(), seconds) - bucket_bounds.begin());
  slot.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  const double nanoseconds = seconds > 0 ? seconds * 1e9 : 0;
  slot.sum_ns.fetch_add(static_cast<std::uint64_t>(nanoseconds), std::memory_order_relaxed);
}

std::string Metrics::render() const {
  // The routes seen so far, by name, so that the output's order does not depend on the hash.
  std::vector<const RouteSlot*> seen;
  for (const RouteSlot& slot : routes_) {
    if (slot.state.load(std::memory_order_acquire) == SlotState::ready) seen.push_back(&slot);
  }
  bool overflowed = false;
  for (const auto& bucket : overflow_.buckets) overflowed |= bucket.load(std::memory_order_relaxed) > 0;
  if (overflowed) seen.push_back(&overflow_);
  const auto name_of = [](const RouteSlot* slot) {
    return std::string_view(slot->name.data(), slot->name_size);
  };
  std::sort(seen.begin(), seen.end(),
            [&name_of](const RouteSlot* a, const RouteSlot* b) { return name_of(a) < name_of(b); });

  std::ostringstream out;
  out << std::setprecision(12);
  out << "# HELP ducktrail_requests_total Requests answered, by route and HTTP status.\n"
      << "# TYPE ducktrail_requests_total counter\n";
  for (const RouteSlot* slot : seen) {
    const std::string route = label_value(name_of(slot));
    for (int i = 0; i < status_count; ++i) {
      const std::uint64_t count = slot->statuses[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
      if (count == 0) continue;
      out << "ducktrail_requests_total{route=\"" << route << "\",status=\"" << first_status + i << "\"} "
          << count << "\n";
    }
    if (const std::uint64_t count = slot->other_status.load(std::memory_order_relaxed); count > 0)
      out << "ducktrail_requests_total{route=\"" << route << "\",status=\"other\"} " << count << "\n";
  }
  out << "# HELP ducktrail_request_duration_seconds Time from reading a request to answering it.\n"
      << "# TYPE ducktrail_request_duration_seconds histogram\n";
  for (const RouteSlot* slot : seen) {
    const std::string route = label_value(name_of(slot));
    // The buckets are read once each and summed here, so every line agrees with the count.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bucket_bounds.size(); ++i) {
      cumulative += slot->buckets[i].load(std::memory_order_relaxed);
      out << "ducktrail_request_duration_seconds_bucket{route=\"" << route << "\",le=\"" << bucket_bounds[i]
          << "\"} " << cumulative << "\n";
    }
    cumulative += slot->buckets[bucket_bounds.size()].load(std::memory_order_relaxed);
    out << "ducktrail_request_duration_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} " << cumulative
        << "\n"
        << "ducktrail_request_duration_seconds_sum{route=\"" << route << "\"} "
        << static_cast<double>(slot->sum_ns.load(std::memory_order_relaxed)) / 1e9 << "\n"
        << "ducktrail_request_duration_seconds_count{route=\"" << route << "\"} " << cumulative << "\n";
  }
  out << "# HELP ducktrail_open_connections Client connections open now.\n"
      << "# TYPE ducktrail_open_connections gauge\n"
      << "ducktrail_open_connections " << open_connections() << "\n";
  return out.str();
}

}  // namespace ducktrail::server
