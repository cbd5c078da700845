// Request metrics in Prometheus text format: requests by route and status, a latency histogram
// per route, and the number of open client connections. Routes are the API's route names (a
// small fixed set), never raw paths, so the label set stays bounded. Recording takes no lock:
// each route owns a block of atomic counters, claimed the first time the route is seen.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ducktrail::server {

class Metrics {
 public:
  Metrics();

  // `route` longer than max_route_name is cut there; routes beyond max_routes are counted as "other".
  void record(std::string_view route, int status, double seconds);
  void connection_opened() { open_connections_.fetch_add(1, std::memory_order_relaxed); }
  void connection_closed() { open_connections_.fetch_sub(1, std::memory_order_relaxed); }
  std::int64_t open_connections() const { return open_connections_.load(std::memory_order_relaxed); }

  std::string render() const;

  // Upper bounds of the latency buckets, in seconds; fine below 25 ms, where the answers are.
  static constexpr std::array<double, 17> bucket_bounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                        0.0075, 0.01,    0.015,  0.025, 0.05,   0.1,
                                                        0.25,   0.5,     1.0,    2.5,   5.0};
  static constexpr std::size_t max_routes = 64;
  static constexpr std::size_t max_route_name = 47;

 private:
  static constexpr int first_status = 100;
  static constexpr int status_count = 500;  // 100 to 599; any other is counted as 0

  enum class SlotState : std::uint8_t { empty, claiming, ready };

  struct alignas(64) RouteSlot {
    std::atomic<SlotState> state{SlotState::empty};
    std::array<char, max_route_name + 1> name{};  // written once, before state turns ready
    std::size_t name_size = 0;
    // Not cumulative: bucket i counts answers in (bound i-1, bound i]; the last one, above all bounds.
    std::array<std::atomic<std::uint64_t>, bucket_bounds.size() + 1> buckets{};
    std::atomic<std::uint64_t> sum_ns{0};
    std::atomic<std::uint64_t> other_status{0};
    std::array<std::atomic<std::uint64_t>, status_count> statuses{};
  };

  RouteSlot& slot_of(std::string_view route);

  std::array<RouteSlot, max_routes> routes_;
  RouteSlot overflow_;  // "other": every route once the table is full
  std::atomic<std::int64_t> open_connections_{0};
};

}  // namespace ducktrail::server
