// A fixed set of threads taking tasks from a FIFO queue bounded in length and in time.
#include "server/handler_pool.h"

#include <sched.h>

#include <algorithm>

#include "server/thread_name.h"

namespace ducktrail::server {

HandlerPool::HandlerPool(std::size_t threads, std::size_t queue_capacity, std::chrono::milliseconds max_wait)
    : capacity_(std::max<std::size_t>(threads, 1) + std::max<std::size_t>(queue_capacity, 1)),
      max_wait_(std::max(max_wait, std::chrono::milliseconds::zero())) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

HandlerPool::~HandlerPool() { shutdown(); }

bool HandlerPool::try_submit(Task task, Clock::duration before) {
  const auto now = Clock::now();
  const auto since = now - before;
  {
    std::lock_guard lock(mutex_);
    // Counting the running tasks too, a task offered to an idle thread that has not woken yet
    // does not take a place in the queue.
    if (stopping_ || tasks_.size() + running_ >= capacity_) return false;
    // The oldest waiting task tells how long the queue takes to drain now: when it has waited
    // past the bound, a new task would too, so it is refused while that is still cheap.
    if (too_old(now, since) || (!tasks_.empty() && too_old(now, tasks_.front().since))) return false;
    tasks_.push_back({std::move(task), since});
    load_.store(tasks_.size() + running_, std::memory_order_relaxed);
    if (tasks_.size() == 1) oldest_since_.store(since.time_since_epoch().count(), std::memory_order_relaxed);
  }
  wake_.notify_one();
  return true;
}

bool HandlerPool::refusing(Clock::duration before) const {
  if (closed_.load(std::memory_order_relaxed) || load_.load(std::memory_order_relaxed) >= capacity_)
    return true;
  const auto now = Clock::now();
  const Clock::rep oldest = oldest_since_.load(std::memory_order_relaxed);
  return too_old(now, now - before) ||
         (oldest != none && too_old(now, Clock::time_point(Clock::duration(oldest))));
}

void HandlerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    closed_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void HandlerPool::work() {
#if defined(__linux__)
  name_this_thread("http-handler");
#endif
#if defined(__linux__) && defined(SCHED_BATCH)
  // A woken handler waits for the running thread's turn to end instead of taking its core at
  // once: the I/O threads, which read and refuse requests, are not pushed aside by every
  // handler they wake (under overload that decides whether refusals stay prompt). Their share
  // of the processor stays what it was.
  sched_param batch{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
  while (true) {
    Task task;
    bool expired = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      Queued& next = tasks_.front();
      task = std::move(next.task);
      expired = too_old(Clock::now(), next.since);
      tasks_.pop_front();
      ++running_;
      oldest_since_.store(tasks_.empty() ? none : tasks_.front().since.time_since_epoch().count(),
                          std::memory_order_relaxed);
    }
    task(expired);
    task = nullptr;  // what it holds goes before it counts as done
    std::lock_guard lock(mutex_);
    --running_;
    load_.store(tasks_.size() + running_, std::memory_order_relaxed);
  }
}

}  // namespace ducktrail::server
