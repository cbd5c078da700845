// The event loop's lateness, probed by a timer that stops when no requests come.
#include "server/loop_lag.h"

#include <algorithm>

namespace ducktrail::server {

LoopLag::LoopLag(boost::asio::io_context& io, std::chrono::milliseconds period)
    : timer_(io), period_(period) {}

void LoopLag::saw_request() {
  requests_seen_ = true;
  if (running_ || period_ <= Clock::duration::zero()) return;
  running_ = true;
  probe();
}

void LoopLag::probe() {
  due_ = Clock::now() + period_;
  timer_.expires_at(due_);
  timer_.async_wait([this](boost::system::error_code error) {
    const Clock::duration late =
        error ? Clock::duration::zero() : std::max(Clock::now() - due_, Clock::duration::zero());
    lateness_.store(late.count(), std::memory_order_relaxed);
    // Another round only while requests still come; the first request after a quiet spell
    // starts it again, and finds the loop on time.
    if (error || !requests_seen_) {
      running_ = false;
      lateness_.store(0, std::memory_order_relaxed);
      return;
    }
    requests_seen_ = false;
    probe();
  });
}

}  // namespace ducktrail::server
