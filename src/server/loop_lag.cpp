// The event loop's lateness, probed by a timer that stops when no requests come.
#include "server/loop_lag.h"

#include <algorithm>

namespace ducktrail::server {

LoopLag::LoopLag(boost::asio::io_context& io, std::chrono::milliseconds limit)
    : timer_(io),
      limit_(limit),
      // Sampled a few times within the limit, and at least every 5 ms whatever the limit.
      period_(std::clamp<Clock::duration>(limit / 4, std::chrono::milliseconds(1),
                                          std::chrono::milliseconds(5))) {}

void LoopLag::saw_request() {
  requests_seen_ = true;
  if (running_ || limit_ <= Clock::duration::zero()) return;
  running_ = true;
  probe();
}

void LoopLag::probe() {
  due_ = Clock::now() + period_;
  timer_.expires_at(due_);
  timer_.async_wait([this](boost::system::error_code error) {
    behind_.store(!error && Clock::now() - due_ > limit_, std::memory_order_relaxed);
    // Another round only while requests still come; the first request after a quiet spell
    // starts it again, and finds the loop not behind.
    if (error || !requests_seen_) {
      running_ = false;
      behind_.store(false, std::memory_order_relaxed);
      return;
    }
    requests_seen_ = false;
    probe();
  });
}

}  // namespace ducktrail::server
