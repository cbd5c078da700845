// Metric bookkeeping under one short lock and the Prometheus text rendering.
#include "server/metrics.h"

#include <sstream>

namespace ducktrail::server {

void Metrics::record(const std::string& route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  Histogram& histogram = latency_[route];
  for (std::size_t i = 0; i < bucket_bounds.size(); ++i) {
    if (seconds <= bucket_bounds[i]) {
      ++histogram.buckets[i];
      break;
    }
  }
  ++histogram.count;
  histogram.sum += seconds;
}

std::string Metrics::render() const {
  std::ostringstream out;
  std::lock_guard lock(mutex_);
  out << "# HELP ducktrail_requests_total Requests answered, by route and HTTP status.\n"
      << "# TYPE ducktrail_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    out << "ducktrail_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << count
        << "\n";
  }
  out << "# HELP ducktrail_request_duration_seconds Time from reading a request to answering it.\n"
      << "# TYPE ducktrail_request_duration_seconds histogram\n";
  for (const auto& [route, histogram] : latency_) {
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bucket_bounds.size(); ++i) {
      cumulative += histogram.buckets[i];
      out << "ducktrail_request_duration_seconds_bucket{route=\"" << route << "\",le=\"" << bucket_bounds[i]
          << "\"} " << cumulative << "\n";
    }
    out << "ducktrail_request_duration_seconds_bucket{route=\"" << route << "\",le=\"+Inf\"} "
        << histogram.count << "\n"
        << "ducktrail_request_duration_seconds_sum{route=\"" << route << "\"} " << histogram.sum << "\n"
        << "ducktrail_request_duration_seconds_count{route=\"" << route << "\"} " << histogram.count << "\n";
  }
  out << "# HELP ducktrail_open_connections Client connections open now.\n"
      << "# TYPE ducktrail_open_connections gauge\n"
      << "ducktrail_open_connections " << open_connections() << "\n";
  return out.str();
}

}  // namespace ducktrail::server
