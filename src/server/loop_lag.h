// How far behind one I/O thread's event loop runs. A timer that should fire every few
// milliseconds fires late by however long the loop's other work and its wait for a processor
// took; that is also how long a request that has just arrived waits before the loop reads it.
// When the loop runs behind, the server's processors are short for reading and answering, and
// every request it still hands to a handler makes that worse: the HTTP layer then refuses
// requests at once, which frees the processors for reading. The probe runs only while requests
// come, so that an idle server (the game's, on a phone) is never woken by it.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

namespace ducktrail::server {

class LoopLag {
 public:
  // `limit`: the lateness from which the loop counts as behind; zero turns the probe off. The
  // probe's timer belongs to `io`, which must outlive it.
  LoopLag(boost::asio::io_context& io, std::chrono::milliseconds limit);

  // On the loop's thread, for each request read: starts the probe if it is not running.
  void saw_request();
  // From any thread: whether the probe's last firing came later than the limit.
  bool behind() const { return behind_.load(std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;
  void probe();

  boost::asio::steady_timer timer_;
  const Clock::duration limit_;
  const Clock::duration period_;
  Clock::time_point due_{};
  bool running_ = false;
  bool requests_seen_ = false;  // since the probe last fired
  std::atomic<bool> behind_{false};
};

}  // namespace ducktrail::server
