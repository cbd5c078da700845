// The threads that run request handlers, fed by a queue bounded in length and in time. Handlers
// may wait (on storage, on the group-commit writer), so they run here and never on the threads
// that serve the connections. A request that finds the queue full, or finds that the oldest
// request in it (or it itself, before it came) has already waited longer than the bound, is
// refused at once by the caller instead of waiting behind the others; a request that still
// waited longer than the bound by the time a thread takes it is handed over as expired, to be
// refused instead of run. That keeps the time of the accepted ones bounded under overload,
// whatever a request costs to serve.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ducktrail::server {

class HandlerPool {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on a handler thread; `expired` when it waited longer than the bound and is to be
  // refused rather than served.
  using Task = std::function<void(bool expired)>;

  // `queue_capacity` counts the tasks waiting for a thread, not those running. `max_wait` is the
  // bound in time; zero means none.
  HandlerPool(std::size_t threads, std::size_t queue_capacity, std::chrono::milliseconds max_wait);
  ~HandlerPool();  // shutdown()
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Queues `task`, which has already waited `before` (to be read); false, with the task dropped,
  // when the queue is full, when its oldest task or the new one has waited longer than the bound,
  // or when the pool is stopping.
  bool try_submit(Task task, Clock::duration before = Clock::duration::zero());

  // Whether try_submit would refuse a task that has waited `before` now, told without taking the
  // lock, so that a request can be refused before anything is made for it. It may lag a change by
  // a moment either way; try_submit decides.
  bool refusing(Clock::duration before = Clock::duration::zero()) const;

  // Runs (or refuses, when expired) the tasks already queued, then joins the threads. Safe to
  // call more than once.
  void shutdown();

 private:
  struct Queued {
    Task task;
    Clock::time_point since;  // when it began to wait, before it came here
  };
  bool too_old(Clock::time_point now, Clock::time_point since) const {
    return max_wait_ > Clock::duration::zero() && now - since > max_wait_;
  }
  void work();

  const std::size_t capacity_;  // threads plus queue places
  const Clock::duration max_wait_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  // For refusing(), written under the lock: tasks queued and running, when the oldest queued
  // task came (`none` while the queue is empty), and whether the pool stops.
  static constexpr Clock::rep none = Clock::duration::max().count();
  std::atomic<std::size_t> load_{0};
  std::atomic<Clock::rep> oldest_since_{none};
  std::atomic<bool> closed_{false};
  std::vector<std::thread> threads_;
};

}  // namespace ducktrail::server
