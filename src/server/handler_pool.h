// The threads that run request handlers, fed by a bounded queue. Handlers may wait (on storage,
// on the group-commit writer), so they run here and never on the threads that serve the
// connections. A request that finds the queue full is refused at once by the caller instead of
// waiting behind the others, which keeps the time of the accepted ones bounded under overload.
#pragma once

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
  // `queue_capacity` counts the tasks waiting for a thread, not those running.
  HandlerPool(std::size_t threads, std::size_t queue_capacity);
  ~HandlerPool();  // shutdown()
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Queues `task`; false, with the task dropped, when the queue is full or the pool is stopping.
  bool try_submit(std::function<void()> task);

  // Runs the tasks already queued, then joins the threads. Safe to call more than once.
  void shutdown();

 private:
  void work();

  std::size_t capacity_;  // threads plus queue places
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ducktrail::server
