// How far behind one I/O thread's event loop runs. A timer that should fire every few
// milliseconds fires late by however long the loop's other work and its wait for a processor
// took, and a request that has just arrived waits about as long before the loop reads it. The
// handler queue counts that wait as part of the request's: when the processors are too busy to
// read what arrives, requests are refused as they are read, instead of being handed to handlers
// that would take the processors from reading. The probe runs only while requests come, so that
// an idle server (the game's, on a phone) is never woken by it.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

namespace ducktrail::server {

class LoopLag {
 public:
  using Clock = std::chrono::steady_clock;

  // `period`: how often the probe fires while requests come; zero turns it off. The probe's timer
  // belongs to `io`, which must outlive it.
  LoopLag(boost::asio::io_context& io, std::chrono::milliseconds period);

  // On the loop's thread, for each request read: starts the probe if it is not running.
  void saw_request();
  // From any thread: how late the probe's last firing came (zero while it does not run).
  Clock::duration lateness() const { return Clock::duration(lateness_.load(std::memory_order_relaxed)); }

 private:
  void probe();

  boost::asio::steady_timer timer_;
  const Clock::duration period_;
  Clock::time_point due_{};
  bool running_ = false;
  bool requests_seen_ = false;  // since the probe last fired
  std::atomic<Clock::rep> lateness_{0};
};

}  // namespace ducktrail::server
